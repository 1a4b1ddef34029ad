#!/bin/bash
# The terminal given back exactly on every way out, at a real terminal
# (tmux): `stty -g`, read by the `sh` that started the shell (a parent that
# does not mend the terminal itself, as an interactive bash would after a
# job killed by a signal), is the same after the shell as before it, for
# EXIT, Ctrl-D, the end of input of a plain terminal, standard output that
# fails, SIGTERM, SIGHUP and SIGQUIT at the prompt and during a statement
# whose output Ctrl-S holds, other ending signals (USR1, ALRM, XCPU) at the
# prompt, and SIGKILL during a statement; bracketed paste and the keypad are
# off after each, and the status is the one asked for, or the signal's.
#
# Usage: [KEEP_TMUX=1] restore_test.sh DBSHELL HAVE_EDITOR
# HAVE_EDITOR is true when the shell was built with its line editor. Without
# it, or without tmux, the test exits 77 (skipped).
set -uo pipefail

readonly kTimeoutSeconds=20
# shellcheck source=tests/terminal/tmux_support.sh
source "$(dirname "$0")/tmux_support.sh" "$1" "${2:-}"

keys() { tmux_ send-keys -t "$target" "$@"; }

# start NAME [ENV [REDIRECTION [PROMPTS]]]: a session whose `sh` writes
# `stty -g` to $work/NAME.before, runs the shell (its pid in $work/NAME.pid)
# under ENV (TERM=screen) with REDIRECTION, then writes the shell's status
# to $work/NAME.status and `stty -g` to $work/NAME.after; waits for PROMPTS
# (1) prompts. What the pane receives goes to $work/NAME.raw.
start() {
  local name=$1 command inner
  printf -v inner 'echo $$ >%q; exec env %s %q %s' "$work/$name.pid" "${2:-TERM=screen}" \
    "$shell" "${3:-}"
  printf -v command 'cd %q && sh -c %q' "$run_dir" \
    "stty -g >$work/$name.before; sh -c '$inner'; echo \$? >$work/$name.status; stty -g >$work/$name.after"
  target=$name
  tmux_ new-session -d -s "$name" -x 100 -y 40 "sleep 0.3; $command" || fail "tmux did not start"
  tmux_ pipe-pane -o -t "$name" "cat >>$work/$name.raw"
  wait_prompts "${4:-1}"
}

ended() { [[ -s "$work/$target.after" ]]; }

# finish NAME STATUS: waits for the shell to end; its status must be STATUS
# and the terminal's settings as before it, with bracketed paste and the
# keypad off.
finish() {
  wait_until "the end of '$1'" ended
  local status
  status=$(cat "$work/$1.status")
  [[ $status == "$2" ]] || fail "$1: status $status, not $2"
  cmp -s "$work/$1.before" "$work/$1.after" ||
    fail "$1: stty -g $(cat "$work/$1.before") before, $(cat "$work/$1.after") after"
  # The last bracketed paste switch the shell sent turns it off.
  local last
  last=$(grep -ao $'\e\\[?2004[hl]' "$work/$1.raw" | tail -n 1)
  [[ -z $last || $last == $'\e[?2004l' ]] || fail "$1: bracketed paste left on"
  [[ $(tmux_ display -p -t "$1" '#{keypad_flag}#{keypad_cursor_flag}') == 00 ]] ||
    fail "$1: keypad left on"
  ((++passed))
}
passed=0

# pid_of NAME: the shell's process.
pid_of() { cat "$work/$1.pid"; }
gone() { [[ ! -e /proc/$1 ]]; }

# The ways out that the shell takes itself.
start exit
type_text 'EXIT ;'
keys Enter
finish exit 0

start ctrl_d
keys C-d
finish ctrl_d 0

start plain TERM=dumb
keys C-d
finish plain 0

# The sample tables cannot be written: the run ends at once.
start full_output TERM=screen '>/dev/full' 0
finish full_output 1

# A statement whose end a piped run would take with status 1, at a terminal
# dropped, then EXIT.
start dropped
type_text 'SHOW Nope ;'
keys Enter
wait_prompts 2
type_text 'EXIT ;'
keys Enter
finish dropped 0

# Signals at the prompt: the status is the signal's, 128 and its number.
for signal in TERM HUP QUIT USR1 ALRM XCPU; do
  start "prompt_$signal"
  type_text 'SHOW Fo'
  wait_input "${kPrompt}SHOW Fo" 1
  kill -s "$signal" "$(pid_of "prompt_$signal")"
  finish "prompt_$signal" $((128 + $(kill -l "$signal")))
done
# (Ctrl-\ typed would end the `sh` too, which is in the same process group:
# SIGQUIT sent by kill stands for it.)

# Signals during a statement whose output Ctrl-S holds. Ctrl-S goes after
# the Enter, or the editor's own echo of the line would be what is held; so
# it may come too late (the prompt is then what is held): the output is let
# go with Ctrl-Q and the statement run again, until its own write of 256
# bytes or more to standard output is the one held.
writing_output() {
  local call
  call=$(cat "/proc/$1/syscall" 2>/dev/null) || return 1
  local number fd count
  read -r number fd _ count _ <<<"$call"
  [[ $number == 1 && $fd == 0x1 ]] && ((count >= 0x100))
}
# Four cells of 100,000 bytes, pasted, make the listing of Food long enough
# to be written while Ctrl-S comes.
readonly kLongLine='SHOW Food ;'
long_value=$(head -c 100000 /dev/zero | tr '\0' x)
for row in 1 2 3 4; do
  printf 'INSERT INTO Food VALUES FROM ( "%s%d" , "b" , "c" ) ;\n' "$long_value" "$row"
done >"$work/long_cell.txt"
for signal in TERM HUP QUIT KILL; do
  start "statement_$signal"
  pid=$(pid_of "statement_$signal")
  tmux_ load-buffer -b long "$work/long_cell.txt"
  tmux_ paste-buffer -p -b long -t "$target"
  wait_prompts 5
  held=0
  for ((attempt = 1; attempt <= 30 && !held; ++attempt)); do
    prompts=$(prompt_count)
    type_text "$kLongLine"
    wait_input "${kPrompt}$kLongLine" "$attempt"
    keys Enter
    keys C-s
    for ((i = 0; i < 100; ++i)); do
      if writing_output "$pid"; then
        held=1
        break
      fi
      sleep 0.02
    done
    if ((!held)); then
      keys C-q
      wait_prompts $((prompts + 1))
    fi
  done
  ((held)) || fail "statement_$signal: the statement's output never found held"
  kill -s "$signal" "$pid"
  # The output goes on once the shell is gone: `sh` reports the signal.
  wait_until "the end of pid $pid" gone "$pid"
  keys C-q
  finish "statement_$signal" $((128 + $(kill -l "$signal")))
done

echo "PASSED: $passed ways out"
