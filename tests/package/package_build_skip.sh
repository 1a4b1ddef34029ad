#!/bin/bash
# Runs COMMAND..., or, inside a Debian package build (DBSHELL_PACKAGE_BUILD
# set by debian/rules), prints "SKIPPED: REASON" and exits 77, CTest's skip
# status here. Build machines run as root, on other architectures, often
# without a terminal and under a load that makes deadlines unsafe, so the
# tests that need a terminal, timing or an address-space limit skip there.
# A GoogleTest executable still lists its tests (--gtest_list_tests), so
# that CTest knows every one of them and reports each as skipped.
set -uo pipefail
if (($# < 2)); then
  echo "usage: $0 REASON COMMAND [ARGUMENT...]" >&2
  exit 2
fi
reason=$1
shift
if [[ -n ${DBSHELL_PACKAGE_BUILD:-} && " $* " != *" --gtest_list_tests "* ]]; then
  echo "SKIPPED: $reason (package build)"
  exit 77
fi
exec "$@"
