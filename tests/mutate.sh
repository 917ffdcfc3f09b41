#!/usr/bin/env bash
# Proof that the code is pinned by the tests: applies one mutation of a
# list at a time (tests/mutations/NAME.tsv: a cell of a table, a
# comparison, an index), rebuilds the test binary, runs the tests that the
# list names and counts the mutation killed when one of them fails. A
# mutation that no test notices has survived.
#
# Everything happens in a copy of the tree (the files git knows, as they
# are in the working tree, copied into the work directory), never in src/
# itself: a run stopped at any moment leaves the sources as they were.
# One build directory serves every mutation, so each rebuild is
# incremental. Not part of the test suite: it rebuilds once per mutation.
#
#   tests/mutate.sh                     every list in tests/mutations/, in full
#   tests/mutate.sh tables decoder      these lists
#   MUTATE_SAMPLE=40 tests/mutate.sh    40 mutations of all lists, picked
#                                       with the seed MUTATE_SEED (default 1)
#   MUTATE_BUDGET=1800 tests/mutate.sh  what CI runs (.ci/run): see below
#   tests/mutate.sh --stamp [LIST...]   the lists in full (default: all);
#                                       when every mutation is killed, their
#                                       stamps in tests/mutations/stamps are
#                                       brought up to date (commit that file)
#   MUTATE_DIR=build/mine tests/mutate.sh decoder     work directory
#                                       (default build/mutate)
#
# A list is a file of lines FILE<TAB>TEXT<TAB>REPLACEMENT (FILE under src/,
# TEXT occurring there exactly once), comments starting with "#", and one
# line "# tests: FILTER" naming the tests that must catch its mutations (a
# --gtest_filter of irga5_tests, so every kill also fails `make test`).
# A new list is just a new .tsv file.
#
# Changed lists and the budget. A list's stamp is the SHA-256 of the list
# and of every file under src/ that it mutates (each file's own SHA-256,
# by path, in name order), as they were when the list last ran in full
# with every mutation killed: tests/mutations/stamps holds one line
# LIST<TAB>STAMP a list, and only `--stamp`, after such a run, writes it.
# A list whose stamp there differs from the one its files give now (or
# that has none) has changed: the list itself, or code it mutates. The
# stamp depends on the contents alone, so a clean clone tells the same as
# the tree it was made from; the tests are not part of it.
#
# With MUTATE_BUDGET=SECONDS every changed list runs in full. The others
# run in full too when the whole set is expected to take no longer than
# SECONDS; otherwise a sample of them runs. CI gives a third of its limit.
# The expectation is measured: the setup (copy, configuration, first
# build, every filter once unmutated) as it took, then the first three
# mutations of the shuffle below, each built and tested and then built
# back unmutated, the two timed apart; every other mutation counts the
# mean time of the first, and every change from one mutated file to
# another the mean time to build back. The mutations are taken in the
# order of one shuffle with the seed MUTATE_SEED (the order MUTATE_SAMPLE
# takes its first N from); the sample is the first of the unchanged
# lists' mutations in that order, as many as the time left after the
# changed lists allows (each counted with a build back of its own), and
# never fewer than 20. A survivor found in a sample is run again with its
# line in a list of its own, or with MUTATE_SAMPLE and the same seed.
#
# Whatever is picked runs in the order of the lists, so that the mutations
# of one file follow each other and each rebuilds only what its file is
# in. Taken in the order of the shuffle, every one would also rebuild
# what the one before it had mutated, often a header that many files
# include.
#
# Exits with status 1 when a mutation survives, does not compile, or its
# TEXT is no longer found once in its file (the list has gone stale);
# with 2 on a usage error.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=${MUTATE_DIR:-${MUTATE_BUILD_DIR:-$root/build/mutate}}
jobs=${JOBS:-2}
sample=${MUTATE_SAMPLE:-0}
seed=${MUTATE_SEED:-1}
budget=${MUTATE_BUDGET:-0}
min_sample=20
calibration=3
stamps=$root/tests/mutations/stamps

usage() { echo "$*" >&2; exit 2; }
stamping=no
if [ "${1:-}" = --stamp ]; then
  stamping=yes
  shift
fi
for n in "$sample" "$budget" "$seed"; do
  [[ $n =~ ^[0-9]+$ ]] || usage "MUTATE_SAMPLE, MUTATE_BUDGET and MUTATE_SEED are whole numbers"
done
[ "$sample" -eq 0 ] || [ "$budget" -eq 0 ] || usage "MUTATE_SAMPLE and MUTATE_BUDGET do not go together"
[ "$stamping" = no ] || [ "$sample$budget" = 00 ] || usage "--stamp runs the lists in full: no MUTATE_SAMPLE, no MUTATE_BUDGET"

# Milliseconds since some moment; bash's clock, whatever the locale's
# decimal point.
now_ms() {
  local t=${EPOCHREALTIME//[!0-9]/}
  echo $((10#$t / 1000))
}
# seconds MILLISECONDS: as seconds with one decimal.
seconds() { printf '%d.%d' $(($1 / 1000)) $(($1 % 1000 / 100)); }
started=$(now_ms)

mkdir -p "$work"
work=$(cd "$work" && pwd)
tree=$work/tree
build=$work/build
log=$work/build.log
# The lists and the files they mutate are read in the copy: what a stamp
# records is what ran.
lists_dir=$tree/tests/mutations

# The copy. Files keep their times, so what the build directory built from
# them before is reused. The file mutated last is named in $work/dirty:
# what the build directory holds of it was built from a mutation (the run
# ended, or was stopped, before a build of it as it is), so it is touched
# here and built again.
rm -rf "$tree"
mkdir -p "$tree"
(cd "$root" && git ls-files -z --cached --others --exclude-standard -- . ':!build' |
   xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
   tar --null -T - -cf -) | tar -xf - -C "$tree"
if [ -f "$work/dirty" ]; then
  while IFS= read -r f; do [ -e "$tree/src/$f" ] && touch "$tree/src/$f"; done <"$work/dirty"
  rm -f "$work/dirty"
fi

sha256() { sha256sum | cut -d ' ' -f 1; }
if [ $# -eq 0 ]; then
  for f in "$lists_dir"/*.tsv; do set -- "$@" "$(basename "$f" .tsv)"; done
fi

# stamp_of LIST: the stamp its files give now (see above).
stamp_of() {
  local tsv=$lists_dir/$1.tsv f
  {
    printf 'tests/mutations/%s.tsv %s\n' "$1" "$(sha256 <"$tsv")"
    grep -v -e '^#' -e '^[[:space:]]*$' "$tsv" | cut -f 1 | LC_ALL=C sort -u |
      while IFS= read -r f; do
        if [ -f "$tree/src/$f" ]; then
          printf 'src/%s %s\n' "$f" "$(sha256 <"$tree/src/$f")"
        else
          printf 'src/%s missing\n' "$f"
        fi
      done
  } | sha256
}
# recorded_stamp LIST: its line in the stamps file, if any.
recorded_stamp() {
  [ -f "$stamps" ] || return 0
  awk -F '\t' -v list="$1" '$1 == list { print $2 }' "$stamps"
}

# The mutations: number<TAB>list<TAB>filter<TAB>file<TAB>text<TAB>replacement,
# one a line, numbered in the order of the lists; and each list's stamp as
# it is now.
all=$work/mutations
: >"$all"
declare -A stamp_now changed
for list in "$@"; do
  tsv=$lists_dir/$list.tsv
  [ -f "$tsv" ] || usage "no list tests/mutations/$list.tsv"
  filter=$(sed -n 's/^# tests: *//p' "$tsv" | head -1)
  [ -n "$filter" ] || usage "tests/mutations/$list.tsv: no \"# tests: FILTER\" line"
  grep -v -e '^#' -e '^[[:space:]]*$' "$tsv" | while IFS= read -r line; do
    printf '%s\t%s\t%s\n' "$list" "$filter" "$line"
  done >>"$all"
  stamp_now[$list]=$(stamp_of "$list")
  if [ "${stamp_now[$list]}" = "$(recorded_stamp "$list")" ]; then changed[$list]=no; else changed[$list]=yes; fi
done
awk '{ print NR "\t" $0 }' "$all" >"$all.numbered"
mv "$all.numbered" "$all"
count=$(wc -l <"$all")

# All of them in the order of one shuffle with the seed: the same order for
# the same seed and lists, so that a sample can be run again.
shuffled=$work/mutations.shuffled
perl -e 'srand($ARGV[0]); my @l = <STDIN>;
         for (my $i = $#l; $i > 0; --$i) { my $j = int(rand($i + 1)); @l[$i, $j] = @l[$j, $i]; }
         print @l;' "$seed" <"$all" >"$shuffled"
if [ "$budget" -gt 0 ]; then
  for list in "$@"; do
    n=$(awk -F '\t' -v list="$list" '$2 == list' "$all" | wc -l)
    if [ "${changed[$list]}" = yes ]; then
      echo "$list: changed since its stamp, runs in full ($n mutations)"
    else
      echo "$list: as stamped ($n mutations)"
    fi
  done
fi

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

build_tests() { cmake --build "$build" --target irga5_tests -j "$jobs" </dev/null >"$log" 2>&1; }
run_tests() { "$build/tests/irga5_tests" --gtest_filter="$1" </dev/null >"$work/test.log" 2>&1; }

# No debug information and no optimiser: the quickest rebuild and link.
cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE= -DIRGA5_TESTS=ON </dev/null >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
build_tests || { cat "$log"; exit 1; }
for filter in $(cut -f3 "$all" | sort -u); do
  run_tests "$filter" || { echo "the tests $filter fail before any mutation" >&2; exit 1; }
done
setup_ms=$(($(now_ms) - started))
echo "setup (copy, configuration, first build, the tests unmutated): $(seconds "$setup_ms") s"

killed=0 total=0 failed=() mutations_ms=0
# mutate NUMBER LIST FILTER FILE TEXT REPLACEMENT: one mutation, built and
# tested; its time (ms) is left in $spent.
mutate() {
  local list=$2 filter=$3 file=$4 old=$5 new=${6-} verdict t0
  t0=$(now_ms)
  total=$((total + 1))
  echo "$file" >"$work/dirty"
  cp -p "$tree/src/$file" "$work/pristine" 2>/dev/null || : >"$work/pristine"
  if ! replace "$tree/src/$file" "$old" "$new" 2>"$work/replace.log"; then
    verdict=STALE  # the code moved on: the list must follow
    failed+=("$list: $(cat "$work/replace.log")")
  elif ! build_tests; then
    verdict=NO-BUILD  # a mutation must compile to prove anything
    failed+=("$list: $file: $old -> $new (does not compile)")
  elif run_tests "$filter"; then
    verdict=SURVIVED
    failed+=("$list: $file: $old -> $new")
  else
    verdict=killed
    killed=$((killed + 1))
  fi
  # Back as it was, with a new time, so that the next build compiles it;
  # it stays named in $work/dirty for the next run.
  [ ! -e "$tree/src/$file" ] || cp "$work/pristine" "$tree/src/$file"
  spent=$(($(now_ms) - t0))
  mutations_ms=$((mutations_ms + spent))
  printf '%-9s %6s s  %-9s %-28s %s  ->  %s\n' "$verdict" "$(seconds "$spent")" "$list" "$file" "$old" "$new"
}
# switches FILE: how many times the file mutated changes from one line to
# the next (the first line counts), each a rebuild of what the file before
# it was mutated into.
switches() { awk -F '\t' '$5 != last { ++n; last = $5 } END { print n + 0 }' "$1"; }

# What runs after the first ones, in the order of the lists: the mutations
# of one file follow each other, and each builds only what its file is in.
rest=$work/mutations.rest
first=0
in_full=("$@") sampled=()
if [ "$sample" -gt 0 ]; then
  head -n "$sample" "$shuffled" | sort -n >"$rest"
  in_full=() sampled=("$@")
elif [ "$budget" -eq 0 ]; then
  cp "$all" "$rest"
else
  # The first mutations of the shuffle tell what one costs: each is built
  # and tested, then built back unmutated, the two timed apart.
  first=$((count < calibration ? count : calibration))
  mutate_ms=0 restore_ms=0
  while IFS=$'\t' read -r number list filter file old new; do
    mutate "$number" "$list" "$filter" "$file" "$old" "$new"
    mutate_ms=$((mutate_ms + spent))
    t0=$(now_ms)
    build_tests || { cat "$log"; exit 1; }
    restore_ms=$((restore_ms + $(now_ms) - t0))
  done < <(head -n "$first" "$shuffled")
  rm -f "$work/dirty"
  each=$((mutate_ms / first)) back=$((restore_ms / first))
  [ "$each" -gt 0 ] || each=1
  elapsed=$(($(now_ms) - started))
  tail -n +"$((first + 1))" "$shuffled" | sort -n >"$rest"
  expected=$((elapsed + (count - first) * each + $(switches "$rest") * back))
  echo "all $count mutations: about $((expected / 1000)) s (setup $(seconds "$setup_ms") s;" \
    "the first $first: $(seconds "$each") s a mutation, $(seconds "$back") s to build back); budget $budget s"
  if [ "$expected" -le $((budget * 1000)) ]; then
    echo "within the budget: every list in full"
  else
    in_full=() sampled=()
    for list in "$@"; do
      if [ "${changed[$list]}" = yes ]; then in_full+=("$list"); else sampled+=("$list"); fi
    done
    # The changed lists in full; as many of the others as fit in what is
    # left, each counted with a rebuild of its own to build back, and never
    # fewer than $min_sample: the first of them in the shuffle.
    awk -F '\t' 'NR == FNR { full[$1] = 1; next } $2 in full' \
      <(printf '%s\n' "${in_full[@]}") "$rest" >"$rest.changed"
    room=$(((budget * 1000 - elapsed - $(wc -l <"$rest.changed") * each -
      $(switches "$rest.changed") * back) / (each + back)))
    taken=0
    while IFS=$'\t' read -r _ list _; do
      [ "${changed[$list]}" = yes ] || taken=$((taken + 1))
    done < <(head -n "$first" "$shuffled")
    limit=$((taken + (room > 0 ? room : 0)))
    [ "$limit" -ge "$min_sample" ] || limit=$min_sample
    keep=$work/mutations.keep
    taken=0 others=0
    while IFS=$'\t' read -r number list _; do
      if [ "${changed[$list]}" = yes ]; then
        echo "$number"
      else
        others=$((others + 1))
        [ "$taken" -lt "$limit" ] || continue
        taken=$((taken + 1))
        echo "$number"
      fi
    done <"$shuffled" >"$keep"
    awk -F '\t' 'NR == FNR { keep[$1] = 1; next } $1 in keep' "$keep" "$rest" >"$rest.kept"
    mv "$rest.kept" "$rest"
    echo "more than the budget: in full ${in_full[*]:-(no list)}; sampled with the seed $seed:" \
      "${sampled[*]:-(no list)}, $taken of their $others mutations"
    if [ $((elapsed + $(wc -l <"$rest.changed") * each)) -gt $((budget * 1000)) ]; then
      echo "the changed lists alone take longer than the budget" >&2
    fi
  fi
fi

while IFS=$'\t' read -r number list filter file old new; do
  mutate "$number" "$list" "$filter" "$file" "$old" "$new"
done <"$rest"

echo
echo "$killed killed of $total mutations; $(seconds "$mutations_ms") s on the mutations," \
  "$(seconds "$(($(now_ms) - started))") s in all"
[ "${#sampled[@]}" -eq 0 ] || echo "sampled with the seed $seed: ${sampled[*]}"
for f in "${failed[@]}"; do echo "not killed: $f"; done
[ "$killed" = "$total" ] || exit 1

# Every mutation killed. The lists run in full whose stamp is not the one
# recorded: --stamp records it, other runs say how.
stale=()
for list in "${in_full[@]}"; do
  [ "$(recorded_stamp "$list")" = "${stamp_now[$list]}" ] || stale+=("$list")
done
if [ "$stamping" = yes ] && [ "${#stale[@]}" -gt 0 ]; then
  {
    echo "# The stamp of each mutation list (tests/mutate.sh) when it last ran in"
    echo "# full with every mutation killed: LIST<TAB>SHA-256 of the list and of the"
    echo "# files under src/ it mutates. Written by tests/mutate.sh --stamp."
    for f in "$lists_dir"/*.tsv; do
      list=$(basename "$f" .tsv)
      if [ -n "${stamp_now[$list]:-}" ]; then
        printf '%s\t%s\n' "$list" "${stamp_now[$list]}"
      elif [ -n "$(recorded_stamp "$list")" ]; then
        printf '%s\t%s\n' "$list" "$(recorded_stamp "$list")"
      fi
    done
  } >"$stamps.new"
  mv "$stamps.new" "$stamps"
  echo "stamped: ${stale[*]} (tests/mutations/stamps)"
elif [ "$stamping" = yes ]; then
  echo "the stamps of ${in_full[*]} are up to date"
elif [ "${#stale[@]}" -gt 0 ]; then
  echo "run in full and not stamped: ${stale[*]}; tests/mutate.sh --stamp ${stale[*]} records them"
fi
