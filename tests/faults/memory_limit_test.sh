#!/bin/bash
# The shell under an address-space limit (ulimit -v) that a long run of
# INSERTs outgrows: each statement that finds no memory is not run and says
# so on a line of its own, the run goes on, later statements work, and it
# ends with status 0 and nothing on standard error.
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
((failures == 0))
