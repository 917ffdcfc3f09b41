#!/usr/bin/env bash
# Speed and memory of the whole program, measured against `cat`.
#
# Builds the bench preset (Release, with the benchmarks) in build/bench,
# generates sources of 10,000, 200,000 and 2,000,000 mixed code groups
# (every dispatch row, one group per line; and an empty source, which shows
# the cost of starting up), and in a scratch directory, in one loop, runs
# each of:
#   dialogue   irga5dis with the answers "n" and the file name on standard
#              input (`play` and `sleep` stubbed first on PATH);
#   cat        `cat` copying the source and the listing into one file: the
#              least any program that reads the one and writes the other
#              could take (the floor);
#   command    irga5dis prog.txt, the same listing from the command line;
#   views      irga5dis --jumps --xref prog.txt, the listing with the jump
#              margin and the cross-reference ("n/a" where the binary does
#              not know these options).
# The program runs on one thread, so each of them, `cat` included, is
# pinned to the same processor (taskset -c BENCH_CPU, default 0): the
# figures are those of one processor, whatever the machine has beside it.
# Wall times are taken around the bare commands; the peak RSS of the dialogue
# and of the command line comes from one more run of each under
# /usr/bin/time -v in every round. Every measurement is repeated BENCH_RUNS
# times after a warm-up run (page cache warm) and the median is taken.
#
# Then many small files: BENCH_FILES sources of BENCH_FILE_GROUPS groups
# each, made into listings by one `irga5dis *.txt`, by one dialogue run
# per file (with --no-sound: the least a dialogue costs), and by
# `xargs -0 -P N -n 50 irga5dis` over the names with N = 1 and N = 2 (how a
# script keeps the processors busy: one file per process), in files per
# second, the median of BENCH_MANY_RUNS rounds. Then the Google Benchmark
# micro-benchmarks run.
#
# Fails when the 2,000,000-group run misses a target (command line at most
# 1.6 x cat's wall time, --jumps --xref at most 2 x the plain command line's,
# peak RSS at most 16 MB), unless BENCH_STRICT=0.
#
#   bench/run.sh                 everything
#   BENCH_SIZES="2000000" BENCH_RUNS=9 BENCH_MICRO=0 BENCH_FILES=0 bench/run.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
sizes=(${BENCH_SIZES:-0 10000 200000 2000000})
runs=${BENCH_RUNS:-7}
files=${BENCH_FILES:-1000}
file_groups=${BENCH_FILE_GROUPS:-100}
many_runs=${BENCH_MANY_RUNS:-3}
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

pin=(taskset -c "${BENCH_CPU:-0}")
dialogue() { "${pin[@]}" "$bin/irga5dis" <answers >console.txt; }
concatenate() { "${pin[@]}" cat prog.txt prog.diz >combined; }
# The empty source (a title line, no code group) shows the cost of starting
# up; the command line refuses it (status 1, one line, no listing).
command_line() { "${pin[@]}" "$bin/irga5dis" prog.txt 2>>refusals || [ "$n" = 0 ]; }
views() { "${pin[@]}" "$bin/irga5dis" --jumps --xref -o views.diz prog.txt 2>>refusals || [ "$n" = 0 ]; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
peak_kb() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"; }
# ratio A B: A / B to two decimals, "n/a" when either is missing.
ratio() { if [ -n "$1" ] && [ -n "$2" ]; then awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; else echo n/a; fi; }
seconds() { if [ -n "$1" ]; then awk -v u="$1" 'BEGIN { printf "%.3f", u / 1e6 }'; else echo n/a; fi; }

# Whether this binary has the views at all: an unknown option is a usage
# error (status 2) before anything is read.
mkdir -p "$out/probe"
printf '0600\n0512\n' >"$out/probe/p.txt"
has_views=1
"$bin/irga5dis" --jumps --xref -o /dev/null "$out/probe/p.txt" >/dev/null 2>&1 || has_views=0

declare -A dlg_us cat_us cli_us views_us dlg_rss cli_rss views_rss listing_bytes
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
    dialogue
    concatenate
    grep -q '^Операция завершена успешно.$' console.txt || { cat console.txt; exit 1; }
    tail -n 1 prog.diz | grep -q '^Контрольная сумма' || { echo "no checksum line in the listing" >&2; exit 1; }
    cp prog.diz dialogue.diz
    command_line
    [ "$n" = 0 ] || cmp -s prog.diz dialogue.diz ||
      { echo "the command line's listing differs from the dialogue's" >&2; exit 1; }
    [ "$has_views" = 0 ] || views
    : >dialogue.walls; : >cat.walls; : >command.walls; : >views.walls; : >dialogue.rss; : >command.rss; : >views.rss
    for _ in $(seq "$runs"); do
      t0=$(now); dialogue; t1=$(now); concatenate; t2=$(now); command_line; t3=$(now)
      echo $((t1 - t0)) >>dialogue.walls
      echo $((t2 - t1)) >>cat.walls
      echo $((t3 - t2)) >>command.walls
      if [ "$has_views" = 1 ]; then
        t0=$(now); views; t1=$(now)
        echo $((t1 - t0)) >>views.walls
      fi
      /usr/bin/time -v -o prog.time "$bin/irga5dis" <answers >console.txt
      peak_kb prog.time >>dialogue.rss
      /usr/bin/time -v -o prog.time "$bin/irga5dis" prog.txt 2>>refusals || [ "$n" = 0 ]
      peak_kb prog.time >>command.rss
      if [ "$has_views" = 1 ]; then
        /usr/bin/time -v -o prog.time "$bin/irga5dis" --jumps --xref -o views.diz prog.txt 2>>refusals || [ "$n" = 0 ]
        peak_kb prog.time >>views.rss
      fi
    done
  )
  dlg_us[$n]=$(median <"$dir/dialogue.walls")
  cat_us[$n]=$(median <"$dir/cat.walls")
  cli_us[$n]=$(median <"$dir/command.walls")
  views_us[$n]=$([ "$has_views" = 0 ] || median <"$dir/views.walls")
  dlg_rss[$n]=$(sort -n "$dir/dialogue.rss" | tail -n 1)
  cli_rss[$n]=$(sort -n "$dir/command.rss" | tail -n 1)
  views_rss[$n]=$(sort -n "$dir/views.rss" | tail -n 1)
  listing_bytes[$n]=$(stat -c %s "$dir/prog.diz")
done

echo
echo "irga5dis on mixed code groups, median of $runs runs (LC_ALL=C.UTF-8); times in seconds"
printf '%10s %9s %10s %8s | %8s %7s %8s | %8s %7s %8s | %8s %9s %8s\n' groups "source MB" "listing MB" "cat" \
  dialogue "x cat" "peak RSS" command "x cat" "peak RSS" views "x command" "peak RSS"
status=0
for n in "${sizes[@]}"; do
  s=$(stat -c %s "$out/$n/prog.txt") l=${listing_bytes[$n]}
  printf '%10d %9.1f %10.1f %8s | %8s %7s %5d KB | %8s %7s %5d KB | %8s %9s %5s KB\n' "$n" \
    "$(awk -v b="$s" 'BEGIN { print b / 1e6 }')" "$(awk -v b="$l" 'BEGIN { print b / 1e6 }')" \
    "$(seconds "${cat_us[$n]}")" \
    "$(seconds "${dlg_us[$n]}")" "$(ratio "${dlg_us[$n]}" "${cat_us[$n]}")" "${dlg_rss[$n]}" \
    "$(seconds "${cli_us[$n]}")" "$(ratio "${cli_us[$n]}" "${cat_us[$n]}")" "${cli_rss[$n]}" \
    "$(seconds "${views_us[$n]}")" "$(ratio "${views_us[$n]}" "${cli_us[$n]}")" "${views_rss[$n]:-n/a}"
done
# target WHAT OK: one line, and the status when it is missed.
target() {
  if [ "$2" = 1 ]; then echo "target met: $1"; else echo "TARGET MISSED: $1"; status=1; fi
}
if [ -n "${cli_us[2000000]:-}" ]; then
  echo
  target "command line at most 1.6 x cat on 2,000,000 groups ($(ratio "${cli_us[2000000]}" "${cat_us[2000000]}"))" \
    "$(awk -v w="${cli_us[2000000]}" -v c="${cat_us[2000000]}" 'BEGIN { print (w <= 1.6 * c) ? 1 : 0 }')"
  if [ "$has_views" = 1 ]; then
    target "--jumps --xref at most 2 x the command line on 2,000,000 groups ($(ratio "${views_us[2000000]}" "${cli_us[2000000]}"))" \
      "$(awk -v v="${views_us[2000000]}" -v w="${cli_us[2000000]}" 'BEGIN { print (v <= 2 * w) ? 1 : 0 }')"
  else
    echo "--jumps --xref: n/a (this irga5dis does not know --jumps)"
  fi
  rss=$(printf '%s\n' "${dlg_rss[2000000]}" "${cli_rss[2000000]}" "${views_rss[2000000]:-0}" | sort -n | tail -n 1)
  target "peak RSS at most 16 MB on 2,000,000 groups (${rss} KB)" "$([ "$rss" -le 16384 ] && echo 1 || echo 0)"
fi

# The way back on 2,000,000 groups: irga5dis --asm against the views, and
# irga5asm on that source against the plain listing, each the median of
# $runs runs, with irga5asm's peak RSS.
if [ -n "${cli_us[2000000]:-}" ] && [ -x "$bin/irga5asm" ]; then
  dir=$out/2000000
  (
    cd "$dir"
    "$bin/irga5dis" --asm -o prog.asm prog.txt
    "$bin/irga5asm" -o back.txt prog.asm
    # The program's groups, without the title line above them.
    tail -n +2 prog.txt | cmp -s - back.txt || { echo "irga5asm did not give the program back" >&2; exit 1; }
    : >asm.walls; : >assemble.walls
    for _ in $(seq "$runs"); do
      t0=$(now); "${pin[@]}" "$bin/irga5dis" --asm -o prog.asm prog.txt; t1=$(now)
      echo $((t1 - t0)) >>asm.walls
      t0=$(now); "${pin[@]}" "$bin/irga5asm" -o back.txt prog.asm; t1=$(now)
      echo $((t1 - t0)) >>assemble.walls
    done
    /usr/bin/time -v -o asm.time "$bin/irga5asm" -o back.txt prog.asm
    peak_kb asm.time >assemble.rss
  ) || status=1
  asm_us=$(median <"$dir/asm.walls") assemble_us=$(median <"$dir/assemble.walls")
  assemble_rss=$(cat "$dir/assemble.rss")
  echo
  echo "The way back on 2,000,000 groups, median of $runs runs"
  printf '%-40s %8s s\n' "irga5dis --asm" "$(seconds "$asm_us")"
  printf '%-40s %8s s   peak RSS %s KB\n' "irga5asm on that source" "$(seconds "$assemble_us")" "$assemble_rss"
  if [ "$has_views" = 1 ]; then
    target "irga5dis --asm at most the views' time ($(ratio "$asm_us" "${views_us[2000000]}") x)" \
      "$(awk -v a="$asm_us" -v v="${views_us[2000000]}" 'BEGIN { print (a <= v) ? 1 : 0 }')"
  fi
  target "irga5asm at most 2 x the command line ($(ratio "$assemble_us" "${cli_us[2000000]}") x)" \
    "$(awk -v a="$assemble_us" -v w="${cli_us[2000000]}" 'BEGIN { print (a <= 2 * w) ? 1 : 0 }')"
  target "irga5asm at most 64 MB (${assemble_rss} KB)" "$([ "$assemble_rss" -le 65536 ] && echo 1 || echo 0)"
fi

# Many small files: one command line for all against one dialogue each.
if [ "$files" -gt 0 ]; then
  dir=$out/many
  rm -rf "$dir"
  mkdir -p "$dir"
  (
    cd "$dir"
    "$bin/bench/bench_gen" "$file_groups" >one
    for i in $(seq -w 1 "$files"); do cp one "p$i.txt"; done
    rm one
    "$bin/irga5dis" ./*.txt  # warm-up
    : >command.walls; : >dialogue.walls; : >xargs1.walls; : >xargs2.walls
    for _ in $(seq "$many_runs"); do
      rm -f ./*.diz
      t0=$(now); "$bin/irga5dis" ./*.txt; t1=$(now)
      echo $((t1 - t0)) >>command.walls
      for p in 1 2; do
        rm -f ./*.diz
        t0=$(now); printf '%s\0' ./*.txt | xargs -0 -P "$p" -n 50 "$bin/irga5dis"; t1=$(now)
        echo $((t1 - t0)) >>"xargs$p.walls"
      done
      rm -f ./*.diz
      t0=$(now)
      for f in ./*.txt; do printf 'n\n%s\n' "$f" | "$bin/irga5dis" --no-sound >/dev/null; done
      t1=$(now)
      echo $((t1 - t0)) >>dialogue.walls
    done
    [ "$(find . -name '*.diz' | wc -l)" -eq "$files" ] || { echo "not every file got its listing" >&2; exit 1; }
  )
  cli=$(median <"$dir/command.walls") dlg=$(median <"$dir/dialogue.walls")
  x1=$(median <"$dir/xargs1.walls") x2=$(median <"$dir/xargs2.walls")
  echo
  echo "$files files of $file_groups groups each, median of $many_runs rounds"
  printf '%-28s %8s s %10.0f files per second\n' "irga5dis *.txt (once)" "$(seconds "$cli")" \
    "$(awk -v n="$files" -v u="$cli" 'BEGIN { print n / (u / 1e6) }')"
  printf '%-28s %8s s %10.0f files per second\n' "dialogue --no-sound (each)" "$(seconds "$dlg")" \
    "$(awk -v n="$files" -v u="$dlg" 'BEGIN { print n / (u / 1e6) }')"
  for p in 1 2; do
    u=$([ "$p" = 1 ] && echo "$x1" || echo "$x2")
    printf '%-28s %8s s %10.0f files per second\n' "xargs -0 -P $p -n 50 irga5dis" "$(seconds "$u")" \
      "$(awk -v n="$files" -v u="$u" 'BEGIN { print n / (u / 1e6) }')"
  done
fi

if [ "${BENCH_MICRO:-1}" = 1 ]; then
  echo
  "$bin/bench/bench_decode" --benchmark_min_time=0.5
fi
[ "${BENCH_STRICT:-1}" = 1 ] || status=0
exit $status
