#!/bin/bash
# No memory at all, from the first allocation on (a preloaded allocator that
# fails every call): the shell cannot start and ends with status 1 and the
# start-up message, never by std::terminate.
#
# Usage: no_memory_test.sh DBSHELL CXX SANITIZED
# SANITIZED is true for a build under the sanitizers, whose own allocator
# the preloaded one cannot replace: the test exits 77 (skipped).
set -uo pipefail
shell=$(realpath "$1")
cxx=$2
case "${3:-}" in
  1 | ON | on | TRUE | true | YES | yes)
    echo "SKIPPED: the sanitizers' allocator cannot be replaced by a preloaded one"
    exit 77
    ;;
esac
shim_source=$(dirname "$(realpath "$0")")/no_memory_shim.cpp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

"$cxx" -shared -fPIC -o shim.so "$shim_source" || {
  echo "FAILED: the shim does not build"
  exit 1
}
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
echo 'SAVE after ;' >input
LD_PRELOAD="$work/shim.so" "$shell" <input >output 2>stderr
status=$?
[[ $status == 1 ]] || fail "status $status, not 1"
[[ $(cat output) == 'Out of memory: the shell could not start.' ]] ||
  fail "standard output was '$(head -c 300 output)'"
[[ ! -s stderr ]] || fail "standard error was '$(head -c 300 stderr)'"
[[ ! -e after.txt ]] || fail "a statement ran"

((failures == 0)) && echo "no memory: status 1 and the start-up message"
((failures == 0))
