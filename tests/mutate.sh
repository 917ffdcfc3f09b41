#!/usr/bin/env bash
# Proof that the code is pinned by the tests: applies one mutation of a
# list at a time (tests/mutations/NAME.tsv: a cell of a table, a comparison,
# an index), rebuilds the test binary, runs the tests that read the
# decoder and puts the file back. A mutation that no test notices has
# survived. Not part of the test suite: it rebuilds once per mutation.
#
#   tests/mutate.sh tables decoder            build dir build/mutate
#   MUTATE_BUILD_DIR=build/mine tests/mutate.sh decoder
#
# The tests run are a part of the whole suite (irga5_tests with a filter),
# so a mutation they kill also fails `make test`. Exits with status 1 when a
# mutation survives or does not compile.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${MUTATE_BUILD_DIR:-$root/build/mutate}
jobs=${JOBS:-2}
filter='Golden.*:Charset.*:DisasmTables.*:DecodeLoop.*:Lister.*:Checksum.*'
src=$root/src
[ $# -gt 0 ] || set -- tables decoder
mutations=$(for list in "$@"; do grep -v '^#' "$root/tests/mutations/$list.tsv"; done)

# replace FILE TEXT REPLACEMENT: fails unless TEXT occurs exactly once.
replace() {
  perl -e '
    my ($file, $old, $new) = @ARGV;
    local $/;
    open(my $in, "<", $file) or die "$file: $!\n";
    my $text = <$in>;
    close $in;
    my $count = () = $text =~ /\Q$old\E/g;
    die "$file: \"$old\" occurs $count times, not once\n" unless $count == 1;
    $text =~ s/\Q$old\E/$new/;
    open(my $out, ">", $file) or die "$file: $!\n";
    print $out $text;
    close $out or die "$file: $!\n";
  ' "$@"
}

build_tests() { cmake --build "$build" --target irga5_tests -j "$jobs" >"$build/mutate-build.log" 2>&1; }

saved=$(mktemp -d)
current=
restore() {
  if [ -n "$current" ]; then cp "$saved/${current//\//_}" "$src/$current"; current=; fi
}
trap 'restore; rm -rf "$saved"' EXIT
trap 'exit 130' INT TERM

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
build_tests || { cat "$build/mutate-build.log"; exit 1; }
"$build/tests/irga5_tests" --gtest_filter="$filter" >/dev/null 2>&1 || {
  echo "the tests fail before any mutation" >&2
  exit 1
}

killed=0 total=0 survived=()
while IFS=$'\t' read -r file old new; do
  [ -n "$file" ] || continue
  total=$((total + 1))
  cp "$src/$file" "$saved/${file//\//_}"
  current=$file
  replace "$src/$file" "$old" "$new"
  if ! build_tests; then
    verdict=NO-BUILD  # a mutation must compile to prove anything
    survived+=("$file: $old -> $new (does not compile)")
  elif "$build/tests/irga5_tests" --gtest_filter="$filter" >/dev/null 2>&1; then
    verdict=SURVIVED
    survived+=("$file: $old -> $new")
  else
    verdict=killed
  fi
  [ "$verdict" != killed ] || killed=$((killed + 1))
  restore
  printf '%-9s %-28s %s  ->  %s\n' "$verdict" "$file" "$old" "$new"
done <<<"$mutations"

build_tests || true  # the binary of the code as it is
echo
echo "$killed killed of $total mutations"
for s in "${survived[@]}"; do echo "survived: $s"; done
[ "$killed" = "$total" ]
