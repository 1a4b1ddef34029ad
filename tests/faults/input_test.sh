#!/bin/bash
# Standard input that cannot be read: the shell reports it on standard
# error in one line and ends with status 1. What ran stays run; a line cut
# short by the failed read is not run, nor anything after it.
#
# Usage: input_test.sh DBSHELL CXX
# CXX builds the preloaded shim that makes a read fail with EIO.
set -uo pipefail
shell=$(realpath "$1")
cxx=$2
shim_source=$(dirname "$(realpath "$0")")/read_error_shim.cpp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A directory as standard input: the first read fails.
"$shell" <"$work" >output 2>stderr
status=$?
[[ $status == 1 ]] || fail "directory: status $status, not 1"
[[ $(cat stderr) == 'dbshell: cannot read standard input: Is a directory' ]] ||
  fail "directory: standard error was '$(cat stderr)'"
[[ $(grep -c '^Enter DBMS Commands: ' output) == 1 ]] || fail "directory: not one prompt"
grep -q 'TokenList' output && fail "directory: a statement ran"

# A long script whose third read fails: the lines wholly inside the first
# two reads (64 KiB each) run, the line that the second read cut does not,
# and neither do the rest and the SAVE at the end.
"$cxx" -shared -fPIC -o shim.so "$shim_source" -ldl || {
  echo "FAILED: the shim does not build"
  exit 1
}
{
  echo 'CREATE TABLE T ( n INTEGER , s VARCHAR(20) ) ;'
  for ((i = 0; i < 20000; ++i)); do
    echo "INSERT INTO T VALUES FROM ( $i , \"row$i\" ) ;"
  done
  echo 'SAVE after ;'
} >script
read_bytes=$((2 * 65536))
whole_lines=$(head -c "$read_bytes" script | wc -l)
# The sanitizers' runtime wants to come first; the shim only passes reads on.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
  LD_PRELOAD="$work/shim.so" DBSHELL_FAIL_READ=3 "$shell" <script >output 2>stderr
status=$?
[[ $status == 1 ]] || fail "EIO: status $status, not 1"
[[ $(cat stderr) == 'dbshell: cannot read standard input: Input/output error' ]] ||
  fail "EIO: standard error was '$(cat stderr)'"
ran=$(grep -c '^Enter DBMS Commands: TokenList: ' output)
[[ $ran == "$whole_lines" ]] || fail "EIO: $ran lines ran, not the $whole_lines whole ones"
last=$(sed -n "${whole_lines}p" script)
[[ $(grep '^Enter DBMS Commands: TokenList: ' output | tail -n 1) == "Enter DBMS Commands: TokenList: ${last// /  }  " ]] ||
  fail "EIO: the last line run was not line $whole_lines"
[[ ! -e after.txt ]] || fail "EIO: the SAVE after the failed read ran"
[[ $(tail -c 21 output) == 'Enter DBMS Commands: ' ]] || fail "EIO: the output does not end at a prompt"

# The shim itself: without a failing read the whole script runs.
LD_PRELOAD="$work/shim.so" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
  "$shell" <script >output 2>stderr
status=$?
[[ $status == 0 && ! -s stderr && -e after.txt ]] || fail "no failing read: status $status, '$(cat stderr)'"

((failures == 0)) && echo "all input cases passed"
((failures == 0))
