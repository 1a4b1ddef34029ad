#!/bin/bash
# Checks the configured manual page: groff formats it without a warning, it
# has the sections a user looks for, its title line carries VERSION and the
# date of that version in CHANGELOG, every message it quotes is one the shell
# prints in some golden case, and its example script runs through DBSHELL and
# saves its own lines.
set -euo pipefail
if (($# != 5)); then
  echo "usage: $0 MANPAGE CHANGELOG GOLDEN_DIR DBSHELL VERSION" >&2
  echo "  MANPAGE is the configured dbshell.1, GOLDEN_DIR holds <group>/<case>.out" >&2
  exit 2
fi
page=$(realpath "$1")
changelog=$(realpath "$2")
golden=$(realpath "$3")
shell=$(realpath "$4")
version=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# groff prints its warnings on standard error; -z discards the output.
warnings=$(groff -man -ww -z "$page" 2>&1) || true
if [[ -n $warnings ]]; then
  echo "groff warnings:"
  echo "$warnings"
  status=1
fi

for section in NAME SYNOPSIS DESCRIPTION STATEMENTS "INTERACTIVE USE" "EXIT STATUS" FILES \
  EXAMPLES "SEE ALSO"; do
  grep -qxF ".SH $section" "$page" || {
    echo "no section $section"
    status=1
  }
done

date=$(sed -nE "s/^## \[${version//./\\.}\] - ([0-9]{4}-[0-9]{2}-[0-9]{2})\$/\1/p" "$changelog")
if [[ -z $date ]]; then
  echo "CHANGELOG has no entry '## [$version] - DATE'"
  status=1
fi
expected_th=".TH DBSHELL 1 \"$date\" \"dbshell $version\" \"User Commands\""
if ! grep -qxF -- "$expected_th" "$page"; then
  echo "title line is not: $expected_th"
  grep '^\.TH' "$page" || true
  status=1
fi

# The quoted messages: \(lq "text" \(rq, with \(dq for a double quote and \-
# for a hyphen.
mapfile -t messages < <(grep -o '\\(lq "[^"]*\(\\(dq[^"]*\)*" *\\(rq' "$page" |
  sed -E 's/^\\\(lq "//; s/" *\\\(rq$//; s/\\\(dq/"/g; s/\\-/-/g' | sort -u)
if ((${#messages[@]} < 10)); then
  echo "only ${#messages[@]} quoted messages found in the page"
  status=1
fi
for message in "${messages[@]}"; do
  if ! grep -rqF -- "$message" "$golden"/*/*.out; then
    echo "quoted message not printed by any golden case: [$message]"
    status=1
  fi
done

# The example: the lines after "$ cat pets.in" up to the "$ dbshell" line.
sed -n '/^\$ cat pets\.in$/,/^\$ dbshell < pets\.in$/p' "$page" | sed '1d;$d' >"$work/pets.in"
if [[ ! -s $work/pets.in ]]; then
  echo "example script not found in the page"
  status=1
else
  (cd "$work" && "$shell" <pets.in >out) || {
    echo "example script ends with status $?"
    status=1
  }
  if ! grep -q '^Rex$' "$work/out" || ! cmp -s "$work/pets.in" "$work/pets.txt"; then
    echo "example script does not show its rows or save its own lines"
    status=1
  fi
fi

if ((status == 0)); then
  echo "manual page: no groff warning, version $version of $date, ${#messages[@]} messages found"
fi
exit "$status"
