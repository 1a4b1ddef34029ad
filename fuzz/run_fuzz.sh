#!/bin/bash
# Runs one fuzz target for a while from a scratch directory, seeded from
# fuzz/corpus/TARGET and, for the line-based targets, the golden .in files.
#   fuzz/run_fuzz.sh BUILD_DIR TARGET SECONDS [libFuzzer options...]
# A finding is printed as hex and kept in $FUZZ_FINDINGS (default: the
# current directory) as TARGET-crash-...; the exit status is then non-zero.
set -euo pipefail
if (($# < 3)); then
  echo "usage: $0 BUILD_DIR TARGET SECONDS [libFuzzer options...]" >&2
  echo "  TARGET is tokenizer, shell, shell_scale or algebra; BUILD_DIR a fuzz build (cmake --preset fuzz)" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
target=$2
seconds=$3
shift 3
findings=$(realpath "${FUZZ_FINDINGS:-.}")

# The targets' scratch folders go on a memory file system where there is one:
# SAVE syncs each file it writes, which on a disk costs more than the run.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/artifacts"
cp "$root/fuzz/corpus/$target"/* "$work/corpus/"
options=()
if [[ $target == shell* || $target == tokenizer ]]; then
  for input in "$root"/tests/golden/*/*.in; do
    group=$(basename "$(dirname "$input")")
    cp "$input" "$work/corpus/golden-$group-$(basename "$input" .in)"
  done
  options+=(-dict="$root/fuzz/shell.dict")
fi

cd "$work"
status=0
"$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "${options[@]}" "$@" "$work/corpus" 2>"$work/log" || status=$?
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::|ERROR|SUMMARY' "$work/log" || true
if ((status != 0)); then
  tail -n 60 "$work/log"
  for artifact in "$work"/artifacts/*; do
    [[ -e $artifact ]] || continue
    echo "finding $(basename "$artifact"):"
    od -A d -c "$artifact" | head -n 40
    cp "$artifact" "$findings/$target-$(basename "$artifact")"
  done
  echo "$target: fuzzing found a problem (status $status)"
  exit 1
fi
