#!/bin/bash
# The package lists live in tools/setup.sh alone: the README's install table
# must name exactly its groups (a row that starts "the above, and" adds to the
# row before it), the Debian row must hold every Build-Depends of
# debian/control, and .ci/run must install through the script.
#
# usage: setup_lists_test.sh SOURCE_DIR
set -uo pipefail
if (($# != 1)); then
  echo "usage: setup_lists_test.sh SOURCE_DIR" >&2
  exit 2
fi
source_dir=$(realpath "$1")
setup=$source_dir/tools/setup.sh
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }

# The README's table: the row that names each group, and its packages (the
# words in backticks of its second column).
declare -A row_start=([shell]='| the first command' [tests]='| the second command'
  [debian]='| the Debian packages' [bench]='| `bench/shell_vs_sqlite.sh`')
previous=""
for group in shell tests debian bench; do
  row=$(grep -F -- "${row_start[$group]}" "$source_dir/README.md" | head -n 1)
  if [[ -z $row ]]; then
    fail "README.md has no install row for $group"
    continue
  fi
  cell=$(awk -F'|' '{ print $3 }' <<<"$row")
  named=$(grep -oE '`[^`]+`' <<<"$cell" | tr -d '`' | tr '\n' ' ')
  [[ $cell == *"the above, and"* ]] && named="$previous $named"
  expected=$("$setup" --list "$group" | tr '\n' ' ')
  if [[ $(sorted <<<"$named") != $(sorted <<<"$expected") ]]; then
    fail "README.md's $group row names: $(sorted <<<"$named"); tools/setup.sh $group: $(sorted <<<"$expected")"
  fi
  previous=$named
done

# Every build dependency of the Debian source package is in the Debian group.
debian=" $("$setup" --list debian | tr '\n' ' ') "
build_depends=$(awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, "") }
                     on && /^[^ ]/ && !/^Build-Depends:/ { on = 0 }
                     on' "$source_dir/debian/control" |
  tr ',' '\n' | sed -E 's/[(<].*//; s/[[:space:]]//g; /^$/d; s/^debhelper-compat$/debhelper/')
[[ -n $build_depends ]] || fail "no Build-Depends read from debian/control"
for package in $build_depends; do
  [[ $debian == *" $package "* ]] || fail "Build-Depends $package is not in tools/setup.sh debian"
done

grep -qxF 'tools/setup.sh ci' "$source_dir/.ci/run" || fail ".ci/run does not run tools/setup.sh ci"
if grep -qE 'apt-get install' "$source_dir/.ci/run"; then
  fail ".ci/run installs packages of its own, not through tools/setup.sh"
fi
ci=" $("$setup" --list ci | tr '\n' ' ') "
for group in tests debian bench; do
  for package in $("$setup" --list "$group"); do
    [[ $package == gnuplot-nox ]] && continue # the chart is not drawn by CI
    [[ $ci == *" $package "* ]] || fail "$package ($group) is not in tools/setup.sh ci"
  done
done
((failures == 0)) && echo "the install table, debian/control and .ci/run agree with tools/setup.sh"
((failures == 0))
