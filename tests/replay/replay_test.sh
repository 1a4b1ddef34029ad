#!/bin/bash
# A saved command log replays its session: feeding log.txt back to the shell
# gives the same standard output, and the replay saves the same log again.
set -euo pipefail
if (($# != 2)); then
  echo "usage: $0 DBSHELL SESSION" >&2
  echo "  DBSHELL is the built shell, SESSION a script that ends with a SAVE log ; line" >&2
  exit 2
fi
shell=$(realpath "$1")
session=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/first" "$work/replay"
(cd "$work/first" && "$shell" <"$session" >out)
(cd "$work/replay" && "$shell" <"$work/first/log.txt" >out)
cmp "$work/first/out" "$work/replay/out"
cmp "$work/first/log.txt" "$work/replay/log.txt"
cmp "$session" "$work/first/log.txt"
echo "the saved log replays the session"
