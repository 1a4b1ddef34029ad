#!/bin/bash
# What a session at a real terminal (tmux) recovers from: Ctrl-C in the
# middle of a long bracketed paste drops the rest of the paste and leaves the
# editor as it was; a paste whose end marker never comes ends after a second
# without a byte; a pasted Ctrl-C acts as a typed one and a pasted Ctrl-\
# ends the run by SIGQUIT; the question before a long listing stays after a
# resize, a continue and a stop with fg; a continue without a stop, and
# Ctrl-Z where no shell has job control, leave the line drawn once; under
# TERM=dumb the shell reads plain lines, sends no escape sequence and keeps
# the session, and with its output in a file shows the prompts on the
# terminal and writes the file a piped run writes. Each step waits, with a time limit, for what the screen must
# show.
#
# Usage: [KEEP_TMUX=1] recovery_test.sh DBSHELL HAVE_EDITOR
# HAVE_EDITOR is true when the shell was built with its line editor. Without
# it, or without tmux, the test exits 77 (skipped).
set -uo pipefail

readonly kTimeoutSeconds=20
# shellcheck source=tests/terminal/tmux_support.sh
source "$(dirname "$0")/tmux_support.sh" "$1" "${2:-}"

keys() { tmux_ send-keys -t "$target" "$@"; }
# start NAME COLUMNS ROWS [ENV...]: a session running the shell, its pid in
# $work/NAME.pid and its status in $work/NAME.status once it ends.
start() {
  local command
  printf -v command 'cd %q && env %s sh -c '\''echo $$ >%q; exec "$0"'\'' %q; echo "status $?" >%q' \
    "$run_dir" "${4:-TERM=screen}" "$work/$1.pid" "$shell" "$work/$1.status"
  target=$1
  tmux_ new-session -d -s "$1" -x "$2" -y "$3" "$command" || fail "tmux did not start"
  wait_prompts 1
}
# visible: the rows of the window, blanks after each aside, empty rows left out.
# paste_file NAME: pastes $work/NAME.txt, bracketed, into the session.
paste_file() {
  tmux_ load-buffer -b "$1" "$work/$1.txt"
  tmux_ paste-buffer -p -b "$1" -t "$target"
}
visible() { tmux_ capture-pane -p -t "$target" | sed 's/ *$//' | sed '/^$/d'; }
last_row_is() { [[ $(visible | tail -n 1) == "$1" ]]; }
visible_count() { visible | grep -cxF -- "$1"; }
ended_with() { [[ -s "$work/$target.status" && $(cat "$work/$target.status") == "status $1" ]]; }

# Ctrl-C in the middle of a paste of 3,000 lines: the rest is dropped whole,
# none of it run or typed into the next line, and the editor is as before:
# Ctrl-A goes to the start of the line, Tab completes.
start cut 100 40
# shellcheck disable=SC2046  # one number per line
printf 'INSERT INTO Food VALUES FROM ( "a%d" , "b" , "c" ) ;\n' $(seq 3000) >"$work/long.txt"
paste_file long
wait_prompts 20
# tmux writes the key after the paste; the terminal, holding the paste's
# last lines unread, signals Ctrl-C as that key arrives, before the shell
# reads them.
keys C-c
type_text 'HOW Food ;'
keys C-a
type_text 'S'
keys Enter
wait_within 'TokenList: SHOW  Food  ;' 1
type_text 'SHOW Moar'
keys Tab
type_text ';'
keys Enter
wait_within 'TokenList: SHOW  MoarFood  ;' 1
[[ $(holding_count 'a3000') == 0 ]] || fail "the paste's last line ran after Ctrl-C"

# A paste whose end marker never comes: after a second without a byte the
# keys are keys again: Tab completes, Ctrl-C acts.
keys -H 1b 5b 32 30 30 7e
type_text 'SHOW Mo'
sleep 1.5
keys Tab
type_text ';'
keys Enter
wait_within 'TokenList: SHOW  MoarFood  ;' 2
# Ctrl-C after such a second acts at once, before any other key.
keys -H 1b 5b 32 30 30 7e
type_text 'SHOW Fo'
sleep 1.5
keys C-c
wait_input "${kPrompt}SHOW Fo^C" 1

# A pasted Ctrl-C acts as a typed one: the line and the rest of the paste go.
printf 'SHOW Fo\003od ;\nSHOW MoarFood ;\n' >"$work/ctrlc.txt"
# The terminal signals as the byte arrives, before or after the shell read
# the bytes in front of it.
cut_lines() { screen | sed 's/ *$//' | grep -cE -- "^${kPrompt}(SHOW Fo)?\^C\$"; }
shown=$(holding_count 'TokenList: SHOW  MoarFood  ;')
cut_before=$(cut_lines)
paste_file ctrlc
wait_until "the prompt cut by a pasted Ctrl-C" at_least $((cut_before + 1)) cut_lines
type_text 'SHOW Food ;'
keys Enter
wait_within 'TokenList: SHOW  Food  ;' 2
[[ $(holding_count 'TokenList: SHOW  MoarFood  ;') == "$shown" ]] ||
  fail "the paste went on after its Ctrl-C"
# A pasted Ctrl-\ ends the run by SIGQUIT, as a typed one does.
printf 'SHOW \034Food ;\n' >"$work/quit.txt"
paste_file quit
wait_until "the end by a pasted Ctrl-\\" ended_with $((128 + $(kill -l QUIT)))

# The question before a long listing stays through a resize and a continue;
# the line is drawn once after a continue without a stop and after Ctrl-Z
# where no shell has job control.
start ask 30 8
# shellcheck disable=SC2046  # one number per line
printf 'CREATE TABLE T%d ( a INTEGER ) ;\n' $(seq 60) >"$work/many.txt"
paste_file many
wait_prompts 61
readonly question='Display all 60 possibilities? (y or n)'
type_text 'SHOW T'
keys Tab
wait_until "the question" last_row_is '(y or n)'
tmux_ resize-window -t "$target" -x 45 -y 8
wait_until "the question after a resize" last_row_is "$question"
kill -CONT "$(cat "$work/ask.pid")"
sleep 0.5
last_row_is "$question" || fail "the question went after a continue"
[[ $(visible_count "${kPrompt}SHOW T") == 1 ]] || fail "the line was drawn twice at the question"
keys n
wait_until "the line after the answer" last_row_is "${kPrompt}SHOW T"
keys C-u
type_text 'SHOW Foo'
kill -CONT "$(cat "$work/ask.pid")"
sleep 0.5
keys C-z
sleep 0.5
[[ $(visible_count "${kPrompt}SHOW Foo") == 1 ]] ||
  fail "the line was drawn $(visible_count "${kPrompt}SHOW Foo") times after a continue and Ctrl-Z"
type_text 'd ;'
keys Enter
wait_within 'TokenList: SHOW  Food  ;' 1

# Ctrl-Z and fg at the question under an interactive shell: the question
# comes back with the line, and its answer acts.
start_under_job_control job 30 8
paste_file many
wait_prompts 61
type_text 'SHOW T'
keys Tab
wait_until "the question" last_row_is '(y or n)'
keys C-z
wait_until "the stop" last_row_is 'job$'
type_text 'fg'
keys Enter
wait_until "the question after fg" last_row_is '(y or n)'
keys y
wait_until "the line after the listing" last_row_is "${kPrompt}SHOW T"
wait_input 'T18  T27  T36  T45  T54  T9' 1

# TERM=dumb: plain lines, no escape sequence at all, Tab a character
# between tokens, and the session kept on an error that ends a piped run.
start dumb 100 40 TERM=dumb
tmux_ pipe-pane -t "$target" -o "cat >>$work/dumb.raw"
type_text 'SHOW Nope ;'
keys Enter
wait_prompts 2
type_text 'SHOW Fo'
keys C-c
wait_prompts 3
type_text 'SHOW'
keys Tab
type_text 'MoarFood ;'
keys Enter
wait_input $'TokenList: SHOW  MoarFood  ;' 1
keys C-d
wait_until "the end of the plain run" ended_with 0
LC_ALL=C grep -q $'\e' "$work/dumb.raw" && fail "an escape sequence was sent under TERM=dumb"
grep -qaF 'No Relation with this name.' "$work/dumb.raw" || fail "the dropped line printed no message"
# With the output in a file the prompts still show on the terminal, and the
# file holds what the same lines piped in print.
start_redirected dumbfile dumb
type_text 'SHOW Fo'
keys C-c
wait_prompts 2
type_text 'SHOW Food ;'
keys Enter
wait_prompts 3
keys C-d
wait_until "the end of the plain run into a file" ended_with 0
(cd "$work" && printf 'SHOW Food ;\n' | "$shell" >"$work/dumbpiped.out") ||
  fail "the same line piped in ended with status $?"
cmp "$work/dumbpiped.out" "$work/dumbfile.out" ||
  fail "under TERM=dumb the output in a file differs from that of the same line piped in"

echo "PASSED"
