#!/bin/bash
# The shell under an address-space limit (ulimit -v) that a long run of
# INSERTs outgrows: each statement that finds no memory is not run and says
# so on a line of its own, the run goes on, later statements work, and it
# ends with status 0 and nothing on standard error. Then, at several limits,
# once memory is gone: a SHOW of a small table, a SAVE, a statement that
# fails and EXIT all still run, and the file saved holds exactly the lines
# that ran.
#
# Usage: memory_limit_test.sh DBSHELL SANITIZED
# SANITIZED is true for a build under AddressSanitizer, which reserves more
# address space than any limit leaves: the test exits 77 (skipped).
set -uo pipefail
shell=$(realpath "$1")
case "${2:-}" in
  1 | ON | on | TRUE | true | YES | yes)
    echo "SKIPPED: the sanitizers' reservations do not fit under an address-space limit"
    exit 77
    ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

readonly kLimitKiB=60000
readonly kRows=20000
readonly kMessage='Out of memory: the statement was not run.'

# Rows of 4 KB: 80 MB of cells and as much log, far more than the limit.
value=$(printf '%02000d' 0)
{
  echo 'CREATE TABLE Big ( a VARCHAR(9) , b VARCHAR(9) ) ;'
  for ((i = 0; i < kRows; ++i)); do
    echo "INSERT INTO Big VALUES FROM ( \"$i$value\" , \"$value\" ) ;"
  done
  echo 'INSERT INTO Food VALUES FROM ( "Late" , "Later" , "Latest" ) ;'
  echo 'SHOW Food ;'
} >input

(
  ulimit -v "$kLimitKiB"
  "$shell" <input >output 2>stderr
)
status=$?
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
[[ $status == 0 ]] || fail "status $status, not 0"
[[ ! -s stderr ]] || fail "standard error: $(head -c 300 stderr)"
# After the prompt when the line could not even be logged.
refused=$(grep -cE -- "^(Enter DBMS Commands: )?$kMessage\$" output)
ran=$(grep -cxF -- 'arguments: ' output)
((refused > 0)) || fail "no statement ran out of memory under ${kLimitKiB} KiB"
((ran > 1)) || fail "no INSERT ran at all"
# Every CREATE and INSERT either ran (its "arguments:" listing) or was refused.
((ran + refused == kRows + 2)) || fail "$ran ran and $refused refused of $((kRows + 2))"
# The last statements ran after memory had run out: the row is in the listing.
tail -n 40 output | grep -qxF 'Latest' || fail "the INSERT after the refusals did not run"
tail -c 21 output | grep -qxF 'Enter DBMS Commands: ' || fail "the run did not reach the end of input"

if ((failures == 0)); then
  echo "under ${kLimitKiB} KiB: $ran statements ran, $refused refused, status 0"
fi

# What the statements that need little print, from the prompt of the SHOW
# on, without a limit: the output the limited runs must end with.
readonly kLast='SHOW MoarFood ;
SAVE after ;
CREATE TABLE Bad ( a VARCHAR ) ;
EXIT ;'
readonly kShowMarker='Enter DBMS Commands: TokenList: SHOW  MoarFood  ;  '
from_marker() { tail -c +"$(($(grep -boF -- "$kShowMarker" "$1" | tail -n 1 | cut -d: -f1) + 1))" "$1"; }
echo "$kLast" | "$shell" >unlimited 2>/dev/null
from_marker unlimited >expected_tail
grep -qF 'Syntax error! no length can be read from the type "VARCHAR".' expected_tail ||
  fail "the failing statement does not fail without a limit"

# Under each limit, rows of 4 KB in twice the limit's cells, or short rows
# of the bulk-load kind, whose log entries leave the log's last block
# wherever they happen to end.
script() {
  local rows=$1 kind=$2
  if [[ $kind == long ]]; then
    awk -v rows="$rows" -v value="$value" 'BEGIN {
      print "CREATE TABLE Big ( a VARCHAR(9) , b VARCHAR(9) ) ;"
      for (i = 0; i < rows; ++i) printf "INSERT INTO Big VALUES FROM ( \"%d%s\" , \"%s\" ) ;\n", i, value, value
    }'
  else
    awk -v rows="$rows" 'BEGIN {
      print "CREATE TABLE t ( a VARCHAR(20) , b VARCHAR(20) , c VARCHAR(20) ) ;"
      for (i = 0; i < rows; ++i) printf "INSERT INTO t VALUES FROM ( \"v%d\" , \"w%d\" , \"x%d\" ) ;\n", i, i % 977, i % 13
    }'
  fi
}
for run in 40000:20000:long 70000:35000:long 100000:50000:long 40000:1200000:short 50000:1400000:short; do
  IFS=: read -r limit rows kind <<<"$run"
  script "$rows" "$kind" >input_$limit
  echo "$kLast" >>input_$limit
  rm -f after.txt
  (
    ulimit -v "$limit"
    "$shell" <input_$limit >output_$limit 2>stderr_$limit
  )
  status=$?
  [[ $status == 0 ]] || fail "under $limit KiB: status $status, not 0"
  [[ ! -s stderr_$limit ]] || fail "under $limit KiB: standard error: $(head -c 300 stderr_$limit)"
  refused=$(grep -cE -- "^(Enter DBMS Commands: )?$kMessage\$" output_$limit)
  ((refused > 0)) || fail "under $limit KiB: no statement ran out of memory"
  from_marker output_$limit >tail_$limit
  cmp -s tail_$limit expected_tail ||
    fail "under $limit KiB: SHOW, SAVE, the failing statement and EXIT did not all run: $(diff tail_$limit expected_tail | head -c 400)"
  # The saved log: the lines that ran, in the order they came, and no other.
  [[ -f after.txt ]] || fail "under $limit KiB: SAVE wrote no file"
  saved=$(wc -l <after.txt)
  ((saved == rows + 1 - refused + 2)) ||
    fail "under $limit KiB: $saved lines saved, where $((rows + 1 - refused + 2)) ran"
  awk 'NR == FNR { saved[++n] = $0; next } k < n && $0 == saved[k + 1] { ++k } END { exit k != n }' \
    after.txt input_$limit || fail "under $limit KiB: the saved lines are not lines of the input in order"
  [[ $(tail -n 2 after.txt) == $'SHOW MoarFood ;\nSAVE after ;' ]] ||
    fail "under $limit KiB: the saved log does not end with the SHOW and the SAVE"
  ((failures == 0)) && echo "under $limit KiB: $refused refused, then SHOW, SAVE ($saved lines), a failing statement and EXIT ran"
done
((failures == 0))
