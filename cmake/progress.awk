# The output of `cmake --build` for `make program` and `make run` (see the
# Makefile): every line goes to the file `logfile`; where `tty` is 1, the
# percentage of the build tool's "[ 42%] ..." lines is shown on one line,
# rewritten in place, ended with a newline at the end. The last line of the
# input, "build-status N", is the build's exit status, which awk exits with;
# without that line the build did not end as it should, and awk exits 1.
BEGIN { status = 1 }
/^build-status [0-9]+$/ { status = $2; next }
{ print > logfile }
tty && match($0, /^\[ *[0-9]+%\]/) {
  printf "\rBuilding irga5dis in build/debug: %3d%%", substr($0, 2, RLENGTH - 3)
  fflush()
}
END {
  if (tty) printf "\n"
  exit status
}
