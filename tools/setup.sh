#!/bin/bash
# Installs the Debian packages that a part of the work needs, those that are
# missing only, with apt-get (through sudo unless run as root). The lists live
# here alone: the README's install table, the Debian package's Build-Depends
# and .ci/run are checked against them (tests/docs/setup_lists_test.sh).
#
# usage: tools/setup.sh [--list] GROUP...
#   shell   the shell and its libraries: the first command of the README
#   tests   every test: the second command of the README (shell included),
#           the benchmarks' smoke runs of docs/BENCHMARKS.md among them
#   debian  the Debian packages and their checks (dpkg-buildpackage)
#   bench   bench/shell_vs_sqlite.sh and its chart
#   ci      everything .ci/run uses
# --list prints the packages of the groups, one a line, and installs nothing.
set -euo pipefail

usage() {
  sed -n '/^# usage:/,/^# --list/ { s/^# \{0,1\}//; p }' "${BASH_SOURCE[0]}" >&2
  exit 2
}

group_packages() {
  case $1 in
    shell) echo cmake ninja-build g++ pkgconf libzstd-dev libedit-dev ;;
    tests)
      group_packages shell
      echo libgtest-dev libsqlite3-dev libbenchmark-dev groff-base tmux abigail-tools
      echo sqlite3 hyperfine jq time
      ;;
    debian)
      group_packages shell
      echo dpkg-dev debhelper libgtest-dev libsqlite3-dev lintian devscripts
      ;;
    bench) echo sqlite3 hyperfine jq time gnuplot-nox ;;
    ci)
      group_packages tests
      group_packages debian
      echo clang libclang-rt-14-dev clang-format clang-tidy valgrind
      ;;
  esac
}

list=0
groups=()
for arg in "$@"; do
  case $arg in
    --list) list=1 ;;
    -h | --help) usage ;;
    -*)
      echo "unknown option: $arg" >&2
      usage
      ;;
    shell | tests | debian | bench | ci) groups+=("$arg") ;;
    *)
      echo "unknown group: $arg" >&2
      usage
      ;;
  esac
done
((${#groups[@]})) || usage

packages=()
for group in "${groups[@]}"; do
  read -r -a more <<<"$(group_packages "$group" | tr '\n' ' ')"
  packages+=("${more[@]}")
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')
if ((list)); then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  echo "setup: ${groups[*]}: every package is installed"
  exit 0
fi
if ! command -v apt-get >/dev/null; then
  echo "setup: no apt-get here; install these by hand: ${missing[*]}" >&2
  exit 1
fi
as_root=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null; then
    echo "setup: run as root or install sudo; missing: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: installed ${missing[*]}"
