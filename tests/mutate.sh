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
#   tests/mutate.sh                     every list in tests/mutations/
#   tests/mutate.sh tables decoder      these lists
#   MUTATE_SAMPLE=40 tests/mutate.sh    40 mutations of all lists, picked
#                                       with the seed MUTATE_SEED (default 1)
#   MUTATE_DIR=build/mine tests/mutate.sh decoder     work directory
#                                       (default build/mutate)
#
# A list is a file of lines FILE<TAB>TEXT<TAB>REPLACEMENT (FILE under src/,
# TEXT occurring there exactly once), comments starting with "#", and one
# line "# tests: FILTER" naming the tests that must catch its mutations (a
# --gtest_filter of irga5_tests, so every kill also fails `make test`).
# A new list is just a new .tsv file.
#
# Exits with status 1 when a mutation survives, does not compile, or its
# TEXT is no longer found once in its file (the list has gone stale).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=${MUTATE_DIR:-${MUTATE_BUILD_DIR:-$root/build/mutate}}
jobs=${JOBS:-2}
sample=${MUTATE_SAMPLE:-0}
seed=${MUTATE_SEED:-1}
lists_dir=$root/tests/mutations
if [ $# -eq 0 ]; then
  for f in "$lists_dir"/*.tsv; do set -- "$@" "$(basename "$f" .tsv)"; done
fi

mkdir -p "$work"
work=$(cd "$work" && pwd)
tree=$work/tree
build=$work/build
log=$work/build.log

# The mutations: list<TAB>filter<TAB>file<TAB>text<TAB>replacement, one a line.
all=$work/mutations
: >"$all"
for list in "$@"; do
  tsv=$lists_dir/$list.tsv
  [ -f "$tsv" ] || { echo "no list $tsv" >&2; exit 2; }
  filter=$(sed -n 's/^# tests: *//p' "$tsv" | head -1)
  [ -n "$filter" ] || { echo "$tsv: no \"# tests: FILTER\" line" >&2; exit 2; }
  grep -v -e '^#' -e '^[[:space:]]*$' "$tsv" | while IFS= read -r line; do
    printf '%s\t%s\t%s\n' "$list" "$filter" "$line"
  done >>"$all"
done
if [ "$sample" -gt 0 ]; then
  # The same sample for the same seed and lists: a survivor can be run again.
  perl -e 'srand($ARGV[0]); my @l = <STDIN>;
           for (my $i = $#l; $i > 0; --$i) { my $j = int(rand($i + 1)); @l[$i, $j] = @l[$j, $i]; }
           print @l[0 .. ($ARGV[1] > @l ? $#l : $ARGV[1] - 1)];' "$seed" "$sample" <"$all" >"$all.sample"
  mv "$all.sample" "$all"
fi

# The copy. Files keep their times, so what the build directory built from
# them before is reused; a file left mutated by a run that was stopped is
# marked in $work/dirty and touched, so that it is built again.
rm -rf "$tree"
mkdir -p "$tree"
(cd "$root" && git ls-files -z --cached --others --exclude-standard -- . ':!build' |
   xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
   tar --null -T - -cf -) | tar -xf - -C "$tree"
if [ -f "$work/dirty" ]; then
  while IFS= read -r f; do [ -e "$tree/src/$f" ] && touch "$tree/src/$f"; done <"$work/dirty"
  rm -f "$work/dirty"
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

build_tests() { cmake --build "$build" --target irga5_tests -j "$jobs" >"$log" 2>&1; }
run_tests() { "$build/tests/irga5_tests" --gtest_filter="$1" >"$work/test.log" 2>&1; }

# No debug information and no optimiser: the quickest rebuild and link.
cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE= -DIRGA5_TESTS=ON >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
build_tests || { cat "$log"; exit 1; }
for filter in $(cut -f2 "$all" | sort -u); do
  run_tests "$filter" || { echo "the tests $filter fail before any mutation" >&2; exit 1; }
done

killed=0 total=0 failed=()
while IFS=$'\t' read -r list filter file old new; do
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
  # Back as it was, with a new time, so that the next build compiles it.
  [ ! -e "$tree/src/$file" ] || cp "$work/pristine" "$tree/src/$file"
  rm -f "$work/dirty"
  printf '%-9s %-9s %-28s %s  ->  %s\n' "$verdict" "$list" "$file" "$old" "$new"
done <"$all"

echo
echo "$killed killed of $total mutations"
for f in "${failed[@]}"; do echo "not killed: $f"; done
[ "$killed" = "$total" ]
