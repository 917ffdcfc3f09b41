#!/usr/bin/env bash
# Proof that the instruction and character tables are pinned by the tests:
# changes one cell of one table at a time (a letter of a mnemonic, a
# separator, two fields swapped, a field of another kind), rebuilds the
# test binary, runs the tests that read the tables and puts the file back.
# A mutation that no test notices has survived. Not part of the test suite:
# it rebuilds once per mutation.
#
#   tests/mutate_tables.sh                    build dir build/mutate
#   MUTATE_BUILD_DIR=build/mine tests/mutate_tables.sh
#
# The tests run are a part of the whole suite (irga5_tests with a filter),
# so a mutation they kill also fails `make test`. Exits with status 1 when a
# mutation survives or does not compile.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${MUTATE_BUILD_DIR:-$root/build/mutate}
jobs=${JOBS:-2}
filter='Golden.*:Charset.*:DisasmTables.*:DecodeLoop.*:Lister.*'
tables=$root/src/disasm

# FILE<TAB>TEXT<TAB>REPLACEMENT: TEXT must occur exactly once in FILE.
mutations=$(cat <<'EOF'
single_byte_table.cpp	"LOADX"	"LOADY"
single_byte_table.cpp	"JSM 0107"	"JSM 0170"
single_byte_table.cpp	"MOV RR,X"	"MOV RR.X"
single_byte_table.cpp	"ATN"	"ATM"
single_byte_table.cpp	"DIG5"	"DIG6"
single_byte_table.cpp	"v"	"V"
single_byte_table.cpp	"BLT Y,X"	"BLT X,Y"
prefix04_table.cpp	",BP"	",BD"
prefix04_table.cpp	"MARK "	"MARK"
prefix04_table.cpp	{"JMM ", B2, "", A2}	{"JMM ", A2, "", B2}
prefix04_table.cpp	"MOV S", A2, ", M"	"MOV S", A2, ",M"
prefix04_table.cpp	{"MOV C,Y", B2, "", A2}	{"MOV C,Y", A2, "", B2}
prefix04_table.cpp	"MOVH X,R"	"MOVX X,R"
prefix04_table.cpp	"SWA X,C"	"SWA C,X"
prefix0412_table.cpp	"LAMP"	"LAMB"
prefix0412_table.cpp	{"MOV (R", A2, "),Y"}	{"MOV (R", A2, "),X"}
prefix0412_table.cpp	"SPCMD 0613"	"SPCMD 0631"
prefix0412_table.cpp	"SUB #10,E"	"SUB #00,E"
prefix0412_table.cpp	"SAVER "	"SAVER"
prefix0412_table.cpp	"SETPER"}},	"SETPEP"}},
prefix0412_table.cpp	"ONSEGM", U,	U, "ONSEGM",
prefix0412_table.cpp	{"SWA S", A2},	{"SWA S", A2, ")"},
group0911_table.cpp	{"SWA R", B2, ", @R", A2, ""},    // 0906	{"SWA R", A2, ", @R", B2, ""},    // 0906
group0911_table.cpp	"MOV  R"	"MOV R"
group0911_table.cpp	", \u2212(R"	", -(R"
group0911_table.cpp	{"MOV R", A2, ",R", B2, ""}	{"MOV R", A2, ", R", B2, ""}
group0911_table.cpp	{"BSAZ @R", A2, ",", SHORT, ""}	{"BSAZ @R", A2, ", ", SHORT, ""}
group0911_table.cpp	A2, ", S3"}	A2, ", S1"}
group0911_table.cpp	"PRIOR S"	"PRIOR R"
group0911_table.cpp	{"COM S", A2, "", NONE, ""}	{"COM S", B2, "", NONE, ""}
group1315_table.cpp	"VERR "	"VERX "
group1315_table.cpp	{"BR ", BACKWARD	{"BR ", FORWARD
group1315_table.cpp	{"BEV @R", A2, " ", SHORT	{"BEV @R", A2, ",", SHORT
group1315_table.cpp	", S12"	", S21"
group1315_table.cpp	"OUTARV "	"OUTARW "
group1315_table.cpp	{"MOV T", B2, ",R", A2	{"MOV T", A2, ",R", B2
group1315_table.cpp	{"BKEY ", FORWARD	{"BKEY ", SHORT
group1315_table.cpp	{"BBIC ", B2, ",@R", A2, " ", SKIP}	{"BBIC ", B2, ",@R", A2, "  ", SKIP}
group1315_table.cpp	{"BBIS ", BIT, ",@R"	{"BBIS ", B2, ",@R"
group1315_table.cpp	{"BBIC ", B2, ",@R", A2, " ", SKIP}	{"BBIC ", B2, ",@R", A2, " ", NONE}
charset_table.cpp	"Ю"	"Ь"
charset_table.cpp	"`"	"'"
charset_table.cpp	"Щ"	"Ш"
charset_table.cpp	"[", ".", "]"	"[", "/", "]"
charset_table.cpp	"А", "Б"	"A", "Б"
EOF
)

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
  if [ -n "$current" ]; then cp "$saved/$current" "$tables/$current"; current=; fi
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
  cp "$tables/$file" "$saved/$file"
  current=$file
  replace "$tables/$file" "$old" "$new"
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
  printf '%-9s %-22s %s  ->  %s\n' "$verdict" "$file" "$old" "$new"
done <<<"$mutations"

build_tests || true  # the binary of the tables as they are
echo
echo "$killed killed of $total mutations"
for s in "${survived[@]}"; do echo "survived: $s"; done
[ "$killed" = "$total" ]
