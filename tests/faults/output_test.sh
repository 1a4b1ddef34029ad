#!/bin/bash
# Standard output that cannot be written: on a full device or past the file
# size limit the shell stops reading and ends with status 1 and one line on
# standard error, whatever ends the run; a reader that goes away ends it by SIGPIPE, as for any
# command-line program.
#
# Usage: output_test.sh DBSHELL
set -uo pipefail
shell=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

readonly kMessage='dbshell: cannot write standard output: No space left on device'
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Each case: a name and the input; every one must end with status 1, the one
# line on standard error, and no file saved (the SAVE comes after the first
# read, which found the output failed).
cases=(
  'end of input' 'SHOW Food ;'
  'EXIT' 'EXIT ;'
  'a table no table bears' 'SHOW Fod ;'
  'a line after the failure is not run' 'SAVE after ;'
  'no input at all' ''
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  name=${cases[i]}
  printf '%s\n' "${cases[i + 1]}" >input
  rm -f after.txt
  "$shell" <input >/dev/full 2>stderr
  status=$?
  [[ $status == 1 ]] || fail "$name: status $status, not 1"
  [[ $(cat stderr) == "$kMessage" ]] || fail "$name: standard error was '$(cat stderr)'"
  [[ $(wc -l <stderr) == 1 ]] || fail "$name: not one line on standard error"
  [[ ! -e after.txt ]] || fail "$name: a line was run after the output failed"
done

# A long run: the first read already found the output failed, and nothing
# of the input runs.
for i in $(seq 3000); do echo 'SHOW Food ;'; done >long
echo 'SAVE after ;' >>long
rm -f after.txt
"$shell" <long >/dev/full 2>stderr
status=$?
[[ $status == 1 && $(cat stderr) == "$kMessage" ]] || fail "long run: status $status, '$(cat stderr)'"
[[ ! -e after.txt ]] || fail "long run: read on after the output failed"

# Output past the file size limit fails as a full device does, with the
# reason EFBIG gives, instead of the signal ending the shell.
rm -f after.txt
(
  ulimit -f 64
  "$shell" <long >limited 2>stderr
)
status=$?
[[ $status == 1 ]] || fail "file size limit: status $status, not 1"
[[ $(cat stderr) == 'dbshell: cannot write standard output: File too large' ]] ||
  fail "file size limit: standard error was '$(cat stderr)'"
(($(wc -c <limited) <= 65536)) || fail "file size limit: more written than the limit"
[[ ! -e after.txt ]] || fail "file size limit: read on after the output failed"

# A reader that stops early: SIGPIPE ends the shell, nothing on standard error.
"$shell" <long 2>stderr | head -c 10 >/dev/null
status=${PIPESTATUS[0]}
[[ $status == 141 ]] || fail "closed pipe: status $status, not 141 (SIGPIPE)"
[[ ! -s stderr ]] || fail "closed pipe: standard error was '$(cat stderr)'"

# Output that can be written still ends with 0 and nothing on standard error.
"$shell" <long >/dev/null 2>stderr
status=$?
[[ $status == 0 && ! -s stderr ]] || fail "/dev/null: status $status, '$(cat stderr)'"

((failures == 0)) && echo "all output cases passed"
((failures == 0))
