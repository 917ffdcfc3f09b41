#!/usr/bin/env bash
# Speed and memory of the whole program, measured against `cat`.
#
# Builds the bench preset (Release, with the benchmarks) in build/bench,
# generates sources of 10,000, 200,000 and 2,000,000 mixed code groups
# (every dispatch row, one group per line; and an empty source, which shows
# the cost of starting up and of the sound commands), and runs irga5dis on
# each in a scratch directory (answers "n" and the file name on standard
# input; `play` and `sleep` stubbed first on PATH). Beside each run, in the
# same loop, `cat` copies the source and the produced listing into one file:
# the least any program that reads the one and writes the other could take.
# Wall times are taken around the bare commands; the peak RSS comes from a
# further run of the program under /usr/bin/time -v in every round. Every
# measurement is repeated BENCH_RUNS times after a warm-up run (page cache
# warm) and the median is taken. Then the Google Benchmark micro-benchmarks
# run.
#
# Fails when the 2,000,000-group run misses a target (wall time at most 3 x
# cat's, peak RSS at most 16 MB), unless BENCH_STRICT=0.
#
#   bench/run.sh                 everything
#   BENCH_SIZES="2000000" BENCH_RUNS=9 BENCH_MICRO=0 bench/run.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
sizes=(${BENCH_SIZES:-0 10000 200000 2000000})
runs=${BENCH_RUNS:-7}
jobs=${JOBS:-$(nproc)}
out=$root/bench/out
bin=$root/build/bench

if [ ! -x /usr/bin/time ]; then
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq time
fi

mkdir -p "$out"
if ! { cmake --preset bench && cmake --build "$bin" -j "$jobs" --target irga5dis bench_gen bench_decode; } \
    >"$out/build.log" 2>&1; then
  cat "$out/build.log"
  exit 1
fi

# The sound commands do nothing: both are links to `true`.
mkdir -p "$out/stubs"
for cmd in play sleep; do ln -sf "$(type -P true)" "$out/stubs/$cmd"; done
export PATH="$out/stubs:$PATH" LC_ALL=C.UTF-8

now() { echo "${EPOCHREALTIME/./}"; }  # microseconds

disassemble() { "$bin/irga5dis" <answers >console.txt; }
concatenate() { cat prog.txt prog.diz >combined; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
peak_kb() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"; }
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }

declare -A wall_us cat_us rss_kb listing_bytes
for n in "${sizes[@]}"; do
  dir=$out/$n
  rm -rf "$dir"
  mkdir -p "$dir"
  (
    cd "$dir"
    "$bin/bench/bench_gen" "$n" >prog.txt
    printf 'n\nprog.txt\n' >answers
    # Warm-up: page cache, the program's shared libraries, the first listing.
    cat prog.txt >/dev/null
    disassemble
    concatenate
    grep -q '^Операция завершена успешно.$' console.txt || { cat console.txt; exit 1; }
    tail -n 1 prog.diz | grep -q '^Контрольная сумма' || { echo "no checksum line in the listing" >&2; exit 1; }
    : >prog.walls
    : >cat.walls
    : >prog.rss
    for _ in $(seq "$runs"); do
      t0=$(now)
      disassemble
      t1=$(now)
      concatenate
      t2=$(now)
      echo $((t1 - t0)) >>prog.walls
      echo $((t2 - t1)) >>cat.walls
      /usr/bin/time -v -o prog.time "$bin/irga5dis" <answers >console.txt
      peak_kb prog.time >>prog.rss
    done
  )
  wall_us[$n]=$(median <"$dir/prog.walls")
  cat_us[$n]=$(median <"$dir/cat.walls")
  rss_kb[$n]=$(sort -n "$dir/prog.rss" | tail -n 1)
  listing_bytes[$n]=$(stat -c %s "$dir/prog.diz")
done

echo
echo "irga5dis on mixed code groups, median of $runs runs (LC_ALL=C.UTF-8)"
printf '%10s %10s %11s %9s %12s %13s %9s %8s\n' groups "source MB" "listing MB" "wall s" "listing MB/s" "peak RSS" "cat s" "x cat"
status=0
for n in "${sizes[@]}"; do
  w=${wall_us[$n]} c=${cat_us[$n]} r=${rss_kb[$n]} l=${listing_bytes[$n]}
  s=$(stat -c %s "$out/$n/prog.txt")
  awk -v n="$n" -v s="$s" -v l="$l" -v w="$w" -v c="$c" -v r="$r" 'BEGIN {
    printf "%10d %10.1f %11.1f %9.3f %12.1f %7d KB %4.1f MB %8.3f %8.2f\n",
      n, s / 1e6, l / 1e6, w / 1e6, l / w, r, r / 1024, c / 1e6, w / c }'
done
if [ -n "${wall_us[2000000]:-}" ]; then
  ratio_ok=$(awk -v w="${wall_us[2000000]}" -v c="${cat_us[2000000]}" 'BEGIN { print (w <= 3 * c) ? 1 : 0 }')
  rss=${rss_kb[2000000]}
  echo
  if [ "$ratio_ok" = 1 ]; then echo "target met: wall time at most 3 x cat on 2,000,000 groups"; else echo "TARGET MISSED: wall time over 3 x cat on 2,000,000 groups"; status=1; fi
  if [ "$rss" -le 16384 ]; then echo "target met: peak RSS at most 16 MB (${rss} KB)"; else echo "TARGET MISSED: peak RSS ${rss} KB over 16 MB"; status=1; fi
fi

if [ "${BENCH_MICRO:-1}" = 1 ]; then
  echo
  "$bin/bench/bench_decode" --benchmark_min_time=0.5
fi
[ "${BENCH_STRICT:-1}" = 1 ] || status=0
exit $status
