#!/bin/bash
# A signal that ends the shell in the middle of a SAVE: SIGQUIT, SIGUSR1,
# SIGALRM and SIGXCPU each end it by that signal (its wait status says so),
# and the SAVE's new file beside the target is gone, the old file as it was.
# (SIGINT, SIGTERM and SIGHUP wait for a piped run's SAVE to end.) The shell reads a log of 300,000 lines from a FIFO that
# stays open; once the new file is there the shell is stopped, the signal
# sent and the shell continued, so that the signal comes while the new file
# is being written.
#
# Usage: save_signals_test.sh DBSHELL
set -uo pipefail
shell=$(realpath "$1")
work=$(mktemp -d)
cleanup() {
  exec 3>&- 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

readonly kLines=300000
for ((i = 0; i < kLines; ++i)); do
  printf 'INSERT INTO Food VALUES FROM ( "a%d" , "b" , "c" ) ;\n' "$i"
done >inserts.txt
printf 'the old file\n' >old.txt

# save_interrupted SIGNAL: one run; 0 when the signal came during the
# write, 1 when it failed, 2 when the SAVE ended before the stop.
save_interrupted() {
  local signal=$1
  cp old.txt log.txt
  rm -f input
  mkfifo input
  # A job started with & has SIGINT and SIGQUIT ignored: they are put back.
  env --default-signal=INT,QUIT "$shell" <input >/dev/null 2>&1 &
  local pid=$!
  exec 3>input
  cat inserts.txt >&3
  echo 'SAVE log ;' >&3
  # Looked for without a pause: the file lives for some milliseconds.
  local temporary=()
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    temporary=(log.txt.tmp-*)
    [[ -e ${temporary[0]} ]] && break
  done
  kill -STOP "$pid"
  local outcome=0
  if [[ ! -e ${temporary[0]} ]]; then
    outcome=2
  fi
  kill -s "$signal" "$pid"
  kill -CONT "$pid"
  wait "$pid"
  local status=$?
  exec 3>&-
  ((outcome == 2)) && return 2
  local expected=$((128 + $(kill -l "$signal")))
  ((status == expected)) || {
    fail "$signal: status $status, not $expected"
    return 1
  }
  local left=(log.txt.tmp-*)
  [[ ! -e ${left[0]} ]] || {
    fail "$signal: ${left[*]} left"
    rm -f log.txt.tmp-*
    return 1
  }
  cmp -s old.txt log.txt || {
    fail "$signal: the old file changed"
    return 1
  }
  return 0
}

for signal in QUIT USR1 ALRM XCPU; do
  done_once=0
  for ((attempt = 0; attempt < 10 && !done_once; ++attempt)); do
    save_interrupted "$signal"
    case $? in
      0) done_once=1 ;;
      1) break ;;
      *) ;;
    esac
  done
  # The SAVE always ended before the stop: nothing was shown.
  ((done_once)) || ((failures > 0)) || fail "$signal: never came during the SAVE"
done

((failures == 0)) && echo "every signal left the old file and no new one"
((failures == 0))
