#!/usr/bin/env bash
# Peak memory of the whole program on inputs shaped to make it grow: very
# long source lines of every kind, an endless answer, a crowded directory.
# Each shape runs once under /usr/bin/time -v in a scratch directory (sound
# commands stubbed); the table shows the source size and the peak RSS.
#
# Fails when a shape's peak RSS is over 16 MB, unless BENCH_STRICT=0.
#
#   bench/memory.sh
#   MEMORY_SHAPES="ya koi8r" bench/memory.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${JOBS:-$(nproc)}
out=$root/build/bench-memory
bin=$root/build/bench/irga5dis
limit_kb=16384
shapes=(${MEMORY_SHAPES:-ya koi8r spoilt wide answer directory zero-stdin line-stdin})

sudo=$([ "$(id -u)" = 0 ] || echo sudo)
if [ ! -x /usr/bin/time ]; then
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq time
fi

mkdir -p "$out"
if ! { cmake --preset bench && cmake --build --preset bench -j "$jobs" --target irga5dis; } >"$out/build.log" 2>&1; then
  cat "$out/build.log"
  exit 1
fi

mkdir -p "$out/stubs"
for cmd in play sleep; do ln -sf "$(type -P true)" "$out/stubs/$cmd"; done
export PATH="$out/stubs:$PATH"

peak_kb() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"; }

# repeat TEXT BYTES: TEXT over and over, cut at BYTES, no line end.
repeat() { yes "$1" | tr -d '\n' | head -c "$2" || true; }

# Each shape: make its files in the current directory, then set `locale`,
# `answers` (what standard input gives) and `what` (one line for the table).
shape_ya() {
  repeat 'Я' 250000000 >src.txt
  what="one 250 MB line of the letter Ya (U+042F), UTF-8"
}
shape_koi8r() {
  locale=ru_RU.KOI8-R
  if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.koi8r$'; then
    localedef -i ru_RU -f KOI8-R ru_RU.KOI8-R >/dev/null 2>&1 || { what="(no KOI8-R locale)"; return 1; }
  fi
  head -c 100000000 /dev/zero | tr '\0' '\361' >src.txt
  what="one 100 MB line of byte 0xF1, KOI8-R"
}
shape_spoilt() {
  { repeat 0511 100000000; printf 'x\n'; } >src.txt
  what="one 100 MB line of digits, a letter at its end"
}
shape_wide() {
  # U+3000 (white space) around fullwidth digits: a code line of 8 M groups.
  { repeat '　' 3000000; repeat '０５１１' 94000000; repeat '　' 3000000; } >src.txt
  what="one 100 MB line of U+3000 and fullwidth digits"
}
shape_answer() {
  answers=/dev/zero
  what="an endless answer (/dev/zero)"
}
# From the command line, the source on standard input: no dialogue.
shape_zero-stdin() {
  args=(-o src.diz -)
  feed() { head -c 1000000000 /dev/zero; }
  what="irga5dis -o src.diz -, 1 GB of /dev/zero"
}
shape_line-stdin() {
  args=(-o src.diz -)
  feed() { repeat 0511 1000000000; }
  what="irga5dis -o src.diz -, one 1 GB code line"
}
shape_directory() {
  printf '0511\n' >src.txt
  mkdir crowd
  (cd crowd && seq -f 'entry-%06g' 1 200000 | xargs touch && cp ../src.txt .)
  cd crowd
  what="a directory of 200,000 entries"
}

echo "Peak memory of irga5dis on inputs shaped to make it grow"
printf '%-50s %10s %12s  %s\n' shape "source MB" "peak RSS" outcome
status=0
for name in "${shapes[@]}"; do
  dir=$out/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  (
    cd "$dir"
    locale=C.UTF-8
    answers=answers.txt
    args=()
    feed() { cat "$answers"; }
    if ! "shape_$name"; then
      printf '%-50s %10s %12s  %s\n' "$what" - - skipped
      exit 0
    fi
    printf 'n\nsrc.txt\n' >answers.txt
    [ "$answers" = answers.txt ] || answers=$answers
    size=$(stat -c %s src.txt 2>/dev/null || echo 0)
    set +e
    feed | LC_ALL=$locale /usr/bin/time -v -o "$dir/time.txt" "$bin" "${args[@]}" >console.txt 2>stderr.txt
    rc=${PIPESTATUS[1]}
    set -e
    if grep -q '^Операция завершена успешно.$' console.txt 2>/dev/null || [ -f src.diz ]; then
      outcome="listing written (status $rc)"
    else
      outcome="status $rc: $(head -c 60 stderr.txt | tr '\n' ' ')"
    fi
    kb=$(peak_kb "$dir/time.txt")
    printf '%-50s %10.1f %6d KB %4.1f MB  %s\n' "$what" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')" \
      "$kb" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$outcome"
    echo "$kb" >"$dir/peak"
    rm -f src.txt prog.txt tmpfile src.diz  # hundreds of MB each
  )
  if [ -f "$dir/peak" ] && [ "$(cat "$dir/peak")" -gt "$limit_kb" ]; then
    echo "TARGET MISSED: $name over 16 MB"
    status=1
  fi
done
[ "${BENCH_STRICT:-1}" = 1 ] || status=0
exit $status
