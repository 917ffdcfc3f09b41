#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan + libFuzzer), fills the
# corpora build/fuzz/corpus-<target>/ from examples/*.txt, examples/*.asm
# and the committed seeds in fuzz/seeds/<target>/, then runs every target:
# FUZZ_SECONDS seconds each when that is set, else FUZZ_BUDGET seconds
# (180 by default) shared evenly among the targets that run. Fails when a
# target finds an input that crashes or breaks an invariant; the input is
# left in build/fuzz/artifacts/. Everything the fuzzers write stays under
# the build directory (FUZZ_BUILD_DIR).
#
#   fuzz/run.sh                  all targets, 180 s in all
#   FUZZ_SECONDS=600 fuzz/run.sh fuzz_decode
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=${JOBS:-$(nproc)}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_normalise fuzz_decode fuzz_dir_listing fuzz_assemble)
seconds=${FUZZ_SECONDS:-$((${FUZZ_BUDGET:-180} / ${#targets[@]}))}

mkdir -p "$build"
if ! { CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++} \
         cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" -j "$jobs"; } >"$build/build.log" 2>&1; then
  cat "$build/build.log"
  exit 1
fi

# The digits of a source as the program reads them, for plain ASCII sources:
# lines trimmed, digit-only lines padded to four and joined.
digits_of() {
  tr -d '\r' <"$1" | awk '{ gsub(/^[ \t]+|[ \t]+$/, "") }
    /^[0-9]+$/ { while (length($0) < 4) $0 = "0" $0; printf "%s", $0 }'
}

seed() {  # seed TARGET: makes $build/corpus-TARGET with the starting inputs
  local t=$1 dir=$build/corpus-$1
  mkdir -p "$dir"
  if [ -d "$here/seeds/$t" ]; then cp -f "$here/seeds/$t"/* "$dir"/ 2>/dev/null || true; fi
  local f n
  for f in "$root"/examples/*.txt; do
    [ -f "$f" ] || continue
    n=$(basename "$f" .txt)
    case $t in
      fuzz_normalise) cp -f "$f" "$dir/example-$n.txt" ;;
      # First byte "0": the rest is taken as the digit string unchanged.
      fuzz_decode) { printf 0; digits_of "$f"; } >"$dir/example-$n.bin" ;;
      fuzz_dir_listing) printf '%s' "$(basename "$f")" >"$dir/example-$n" ;;
      # First byte "0": each byte a digit, no base address, no names.
      fuzz_assemble) { printf 0; digits_of "$f"; } >"$dir/example-$n.bin" ;;
    esac
  done
  if [ "$t" = fuzz_assemble ]; then
    # First byte "1": the rest is a source.
    for f in "$root"/examples/*.asm; do
      [ -f "$f" ] || continue
      { printf 1; cat "$f"; } >"$dir/example-$(basename "$f" .asm).bin"
    done
  fi
  if [ "$t" = fuzz_dir_listing ]; then
    for f in "$root"/examples/* "$root"/tests/* "$root"/src/*/*; do
      printf '%s' "$(basename "$f")" >"$dir/name-$(basename "$f" | cksum | cut -d' ' -f1)"
    done
  fi
}

artifacts=$build/artifacts
mkdir -p "$artifacts"
status=0
for t in "${targets[@]}"; do
  seed "$t"
  echo "== $t: ${seconds}s"
  # ASan's leak check stays on; a slow input (over 10 s) counts as a hang.
  if ! "$build/$t" "$build/corpus-$t" \
      -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$t-" \
      >"$build/$t.log" 2>&1; then
    echo "!! $t found a fault; the input is in $artifacts/, the log in $build/$t.log:"
    grep -E 'invariant broken|ERROR:|runtime error|SUMMARY|Test unit written|detail' "$build/$t.log" | head -20 || true
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$t.log" | tr '\n' ' '
    echo "corpus: $(ls "$build/corpus-$t" | wc -l) inputs"
  fi
done
exit $status
