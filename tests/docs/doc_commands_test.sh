#!/bin/bash
# Runs every fenced shell block (```sh) of a Markdown file as it is written,
# one after the other, each in a fresh bash with -e, -u and pipefail, in one
# scratch folder that looks like a checkout after the README's first command:
# the source tree's entries linked in, build/release and build/dev both this
# build, HOME a folder of its own. A block whose command fails fails the test,
# which names its line. A block that cannot run here is preceded by one of
#   <!-- doc-test: skip: REASON -->   not run; the reason names where it runs
#   <!-- doc-test: in FILE -->        each of its commands is a line of FILE
#                                     (in the checkout), which runs them
#
# usage: doc_commands_test.sh SOURCE_DIR BUILD_DIR DOC
set -uo pipefail
if (($# != 3)); then
  echo "usage: doc_commands_test.sh SOURCE_DIR BUILD_DIR DOC" >&2
  exit 2
fi
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
doc=$3
[[ -f $source_dir/$doc ]] || {
  echo "FAILED: no $doc in $source_dir"
  exit 1
}

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
for entry in "$source_dir"/* "$source_dir"/.ci; do
  [[ -e $entry && $(basename "$entry") != build ]] && ln -s "$entry" "$scratch/"
done
mkdir -p "$scratch/build" "$scratch/.home"
ln -s "$build_dir" "$scratch/build/release"
ln -s "$build_dir" "$scratch/build/dev"

# Splits the document into blocks: block-N.sh holds the commands, block-N.info
# the line of the fence and the doc-test comment before it, if any.
blocks=$scratch/.blocks
mkdir "$blocks"
awk -v out="$blocks" '
  /^```sh$/ && !inside { inside = 1; n++; file = out "/block-" n ".sh"
                         printf "%d\t%s\n", NR, marker > (out "/block-" n ".info"); next }
  /^```/ && inside { inside = 0; close(file); marker = ""; next }
  inside { print > file; next }
  /^<!-- doc-test: .* -->$/ { marker = $0; next }
  /[^[:space:]]/ { marker = "" }
' "$source_dir/$doc"

failures=0
ran=0
for info in $(find "$blocks" -name 'block-*.info' | sort -V); do
  block=${info%.info}.sh
  touch "$block"
  IFS=$'\t' read -r line marker <"$info"
  where="$doc:$line"
  case $marker in
    "<!-- doc-test: skip: "*)
      reason=${marker#<!-- doc-test: skip: }
      reason=${reason% -->}
      echo "not run here: $where: $reason"
      ;;
    "<!-- doc-test: in "*)
      runner=${marker#<!-- doc-test: in }
      runner=${runner% -->}
      while IFS= read -r command; do
        command=${command%%  #*}
        command=$(sed -E 's/^[[:space:]]+//; s/[[:space:]]+$//' <<<"$command")
        [[ -z $command || $command == \#* ]] && continue
        if ! grep -qF -- "$command" "$source_dir/$runner"; then
          echo "FAILED: $where: '$command' is not run by $runner"
          failures=$((failures + 1))
        fi
      done <"$block"
      echo "run by $runner: $where"
      ;;
    "")
      ran=$((ran + 1))
      if (cd "$scratch" && HOME=$scratch/.home timeout 900 bash -euo pipefail "$block") \
        </dev/null >"$block.log" 2>&1; then
        echo "ran: $where"
      else
        echo "FAILED: $where, as written:"
        sed 's/^/    /' "$block"
        echo "  its output (the last 40 lines):"
        tail -n 40 "$block.log" | sed 's/^/    /'
        failures=$((failures + 1))
      fi
      ;;
    *)
      echo "FAILED: $where: an unknown doc-test comment: $marker"
      failures=$((failures + 1))
      ;;
  esac
done
echo "$doc: $ran blocks run, $failures failed"
((failures == 0))
