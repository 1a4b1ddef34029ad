#!/bin/bash
# Memory's last megabytes. Below the lowest address-space limit (ulimit -v)
# at which the shell starts, it says that it could not start, in its own
# words, and ends with status 1 (or the dynamic loader already fails, before
# the shell runs). From that limit to 20 MB above it, in steps of 100 KB, a
# script that runs memory out is run: after its refused statements a SHOW of
# a sample table, a SAVE of the log and EXIT all run, the saved file holds
# the lines that ran, and the run ends with status 0. The INSERTs that come
# after a SHOW once memory ran out do not take the memory that the SHOW, the
# SAVE and EXIT need.
#
# Usage: memory_sweep_test.sh DBSHELL SANITIZED [JOBS]
# SANITIZED is true for a build under AddressSanitizer, which reserves more
# address space than any limit leaves: the test exits 77 (skipped). JOBS
# runs are made at once (default 4).
set -uo pipefail
shell=$(realpath "$1")
case "${2:-}" in
  1 | ON | on | TRUE | true | YES | yes)
    echo "SKIPPED: the sanitizers' reservations do not fit under an address-space limit"
    exit 77
    ;;
esac
jobs=${3:-4}
# Saving syncs the file: a folder in memory, where there is one, keeps the
# 200 saves from waiting on a disk.
scratch=${TMPDIR:-/tmp}
[[ -d /dev/shm && -w /dev/shm ]] && scratch=/dev/shm
work=$(mktemp -d "$scratch/memory_sweep.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

readonly kStep=100
readonly kSpan=20000
readonly kStartMessage='Out of memory: the shell could not start.'
readonly kMessage='Out of memory: the statement was not run.'
readonly kShowMarker='Enter DBMS Commands: TokenList: SHOW  MoarFood  ;  '
readonly kLast='SHOW MoarFood ;
SAVE after ;
EXIT ;'

# Whether the shell starts under `limit` KiB: the listing, the prompt, and
# status 0 at the end of an empty input.
starts() {
  (
    ulimit -v "$1"
    "$shell" </dev/null >probe_out 2>/dev/null
  ) && [[ $(tail -c 21 probe_out) == 'Enter DBMS Commands: ' ]]
}
low=1000
high=200000
starts "$high" || {
  echo "FAILED: the shell does not start under $high KiB"
  exit 1
}
starts "$low" && {
  echo "FAILED: the shell starts under $low KiB, which no build can"
  exit 1
}
while ((high - low > 1)); do
  middle=$(((low + high) / 2))
  if starts "$middle"; then high=$middle; else low=$middle; fi
done
lowest=$high
echo "the shell starts from $lowest KiB on"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Below it, down to where not even the dynamic loader can map the libraries:
# the start-up's own message and status 1, never a refused statement's, no
# prompt, no abort; or the loader's failure, status 127, before main.
own_message=0
for ((limit = lowest - 1; limit > 4000; limit -= kStep / 4)); do
  (
    ulimit -v "$limit"
    "$shell" <<<'SAVE early ;' >below_out 2>below_err
  )
  status=$?
  # The loader's failures end with 127 and a line of its own, before the
  # shell prints anything.
  if [[ $status == 127 && -s below_err && ! -s below_out ]]; then
    continue
  fi
  [[ $status == 1 ]] || fail "under $limit KiB: status $status, not 1"
  [[ $(tail -n 1 below_out) == "$kStartMessage" ]] ||
    fail "under $limit KiB: the run did not end with the start-up message: $(tail -c 200 below_out)"
  grep -qF -- "$kMessage" below_out && fail "under $limit KiB: a refused statement's message"
  grep -qF 'Enter DBMS Commands: ' below_out && fail "under $limit KiB: a prompt was printed"
  [[ ! -e early.txt ]] || fail "under $limit KiB: a statement ran"
  own_message=$((own_message + 1))
done
((own_message > 0)) || fail "no limit below $lowest KiB gave the start-up message"

# The script: rows of 24 KB into a sample table, more than the limit holds
# (each run takes as many as its limit needs, from the file fat); a SHOW once
# they found no room, after which the reserve has been given back; then
# 4.5 MB of rows of 3 KB, which must not take the reserve's memory; then the
# statements that need little.
value=$(printf '%08000d' 0)
short=$(printf '%01000d' 0)
awk -v value="$value" 'BEGIN {
  for (i = 0; i < 3000; ++i) printf "INSERT INTO Food VALUES FROM ( \"%d%s\" , \"%s\" , \"%s\" ) ;\n", i, value, value, value
}' >fat
awk -v short="$short" 'BEGIN {
  print "SHOW MoarFood ;"
  for (i = 0; i < 1500; ++i) printf "INSERT INTO Food VALUES FROM ( \"b%d%s\" , \"%s\" , \"%s\" ) ;\n", i, short, short, short
}' >rest
echo "$kLast" >>rest
rest_lines=$(wc -l <rest)
echo "$kLast" | "$shell" >unlimited 2>/dev/null
tail -c +"$(($(grep -boF -- "$kShowMarker" unlimited | cut -d: -f1) + 1))" unlimited >expected_tail

# One run of the sweep, in a folder of its own; prints nothing when it holds.
run() {
  local limit=$1 dir=run_$1
  mkdir "$dir" && cd "$dir" || return
  # Rows of 24 KB for some 1.2 times the limit. The output, tens of MB, goes
  # to a file in the scratch folder, counted and its end kept.
  local rows=$((limit / 20 + 250))
  local lines=$((rows + rest_lines))
  {
    head -n "$rows" ../fat
    cat ../rest
  } >input
  (
    ulimit -v "$limit"
    exec "$shell" <input >output 2>stderr
  )
  local status=$? refused
  refused=$(grep -cxE -- "(Enter DBMS Commands: )?$kMessage" output)
  tail -c 20000 output >tail
  rm -f output input
  local problems=()
  [[ $status == 0 ]] || problems+=("status $status")
  [[ ! -s stderr ]] || problems+=("standard error: $(head -c 200 stderr)")
  ((refused > 0)) || problems+=("no statement was refused")
  local from
  from=$(grep -boF -- "$kShowMarker" tail | tail -n 1 | cut -d: -f1)
  if [[ -z $from ]] || ! cmp -s <(tail -c +"$((from + 1))" tail) ../expected_tail; then
    problems+=("SHOW, SAVE and EXIT did not all run: $(tail -c 300 tail | tr '\n' '|')")
  fi
  if [[ ! -f after.txt ]]; then
    problems+=("SAVE wrote no file")
  else
    local saved
    saved=$(wc -l <after.txt)
    ((saved == lines - refused - 1)) ||
      problems+=("$saved lines saved, where $((lines - refused - 1)) ran before the SAVE")
    [[ $(tail -n 2 after.txt) == $'SHOW MoarFood ;\nSAVE after ;' ]] ||
      problems+=("the saved log does not end with the SHOW and the SAVE")
    # The rows of 3 KB that ran after the first SHOW: the reserve was taken
    # again for them where there was room for it.
    grep -c '^INSERT INTO Food VALUES FROM ( "b' after.txt >>../after_show
  fi
  cd .. && rm -rf "$dir"
  if ((${#problems[@]})); then
    local IFS=';'
    echo "under $limit KiB: ${problems[*]}"
  fi
}
export -f run
export shell rest_lines kMessage kShowMarker

seq "$lowest" "$kStep" "$((lowest + kSpan))" | xargs -P "$jobs" -I{} bash -c 'run {}' >problems
runs=$(seq "$lowest" "$kStep" "$((lowest + kSpan))" | wc -l)
# Where the rows of 24 KB left room, the rows after the SHOW found the
# reserve again and ran.
ran_after_show=$(awk '$1 > 0' after_show | wc -l)
((ran_after_show > 0)) || fail "at no limit did an INSERT run after the SHOW that gave the reserve back"
echo "at $ran_after_show limits INSERTs ran after the SHOW"
if [[ -s problems ]]; then
  fail "$(wc -l <problems) of $runs limits:"
  head -n 20 problems
fi

((failures == 0)) &&
  echo "$runs limits from $lowest KiB to $((lowest + kSpan)) KiB: SHOW, SAVE and EXIT ran after the refusals"
((failures == 0))
