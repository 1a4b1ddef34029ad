#!/bin/bash
# Standard input that cannot be read: the shell reports it on standard
# error in one line and ends with status 1. What ran stays run; a line cut
# short by the failed read is not run, nor anything after it. Standard input
# left non-blocking by the parent is no failure: the shell waits for it.
#
# Usage: input_test.sh DBSHELL CXX
# CXX builds the preloaded shim that makes a read fail with EIO, and the
# feeder that writes slowly into a non-blocking pipe.
set -uo pipefail
shell=$(realpath "$1")
cxx=$2
here=$(dirname "$(realpath "$0")")
shim_source=$here/read_error_shim.cpp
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

# A parent that makes the pipe non-blocking and writes more slowly than the
# shell reads: every read that finds the pipe empty (EAGAIN) waits, and the
# run is the one a plain pipe gives, SAVE included, status 0.
"$cxx" -o feeder "$here/nonblocking_feeder.cpp" || {
  echo "FAILED: the feeder does not build"
  exit 1
}
cat >slow <<'EOF_SLOW'
CREATE TABLE T ( n INTEGER , s VARCHAR(20) ) ;
INSERT INTO T VALUES FROM ( 1 , "one" ) ;
INSERT INTO T VALUES FROM ( 2 , "two" ) ;
SHOW T ;
SAVE slow ;
INSERT INTO T VALUES FROM ( 3 , "three" ) ;
EOF_SLOW
printf 'SHOW T ;' >>slow
"$shell" <slow >expected 2>stderr || fail "non-blocking: the plain run failed"
mv slow.txt expected_slow.txt
./feeder 7 5 "$shell" <slow >output 2>stderr
status=$?
[[ $status == 0 ]] || fail "non-blocking: status $status, not 0"
[[ ! -s stderr ]] || fail "non-blocking: standard error was '$(cat stderr)'"
cmp -s output expected || fail "non-blocking: the output differs: $(diff output expected | head -c 400)"
cmp -s slow.txt expected_slow.txt || fail "non-blocking: the saved log differs"
# The feeder itself: its pipe is non-blocking and slow enough to be found
# empty, on which a reader that does not wait (cat) fails.
./feeder 7 5 cat <slow >/dev/null 2>&1
[[ $? == 1 ]] || fail "non-blocking: a reader that does not wait was not caught out"

((failures == 0)) && echo "all input cases passed"
((failures == 0))
