#!/bin/bash
# Statements at a real terminal (tmux) that a piped run would not survive:
# Ctrl-C while a SHOW of tens of thousands of cells writes to a terminal held
# by Ctrl-S stops it and the session goes on; each error that ends a piped run
# with status 1 drops its statement and the session goes on; the log that
# SAVE writes then holds every line run and replays in a pipe with status 0;
# Ctrl-D ends with status 0. Each step waits, with a time limit, for what the
# screen (or, while the output is held, the shell's process) must show.
#
# Usage: [KEEP_TMUX=1] statements_test.sh DBSHELL HAVE_EDITOR
# HAVE_EDITOR is true when the shell was built with its line editor. Without
# it, or without tmux, the test exits 77 (skipped).
set -uo pipefail

readonly kTimeoutSeconds=20
# shellcheck source=tests/terminal/tmux_support.sh
source "$(dirname "$0")/tmux_support.sh" "$1" "${2:-}"

count_lines() { screen | sed 's/ *$//' | grep -cxF -- "$1"; }
has_lines() { at_least "$2" count_lines "$1"; }
prompts_shown() { at_least "$1" prompt_count; }

# The shell keeps the process of the `sh` that writes its pid and then runs it.
printf -v command 'cd %q && sh -c '\''echo $$ >%q; exec "$0"'\'' %q; echo "status $?" >%q' \
  "$run_dir" "$work/pid" "$shell" "$work/status"
tmux_ new-session -d -s "$target" -x 100 -y 40 "$command" || fail "tmux did not start"
prompts=1
wait_until "the first prompt" prompts_shown "$prompts"
expected_log=()

# run_line LINE: types LINE and Enter, and waits for the prompt after it.
run_line() {
  type_text "$1"
  tmux_ send-keys -t "$target" Enter
  prompts=$((prompts + 1))
  wait_until "the prompt after '${1:0:40}'" prompts_shown "$prompts"
}

shell_pid=$(cat "$work/pid")
[[ $(readlink "/proc/$shell_pid/exe") == "$shell" ]] || fail "no dbshell process of pid $shell_pid"

# A table of 20 columns and 1,000 rows, 20,000 cells: a SHOW prints some
# 20,100 lines, the cell last_cell last. The rows are pasted, each line at
# its own prompt.
columns=20
rows=1000
last_cell="r$((rows - 1))c$((columns - 1))"
create="CREATE TABLE Wide ("
for ((c = 0; c < columns; ++c)); do
  ((c > 0)) && create+=" ,"
  create+=" c$c VARCHAR(9)"
done
create+=" ) ;"
run_line "$create"
expected_log+=("$create")
: >"$work/rows.txt"
for ((r = 0; r < rows; ++r)); do
  line="INSERT INTO Wide VALUES FROM ("
  for ((c = 0; c < columns; ++c)); do
    line+=" \"r${r}c$c\""
  done
  line+=" ) ;"
  expected_log+=("$line")
  echo "$line" >>"$work/rows.txt"
done
# Pasted ten lines at a time, each batch once the one before has run: lines
# that arrive while a statement runs wait in the terminal, whose input
# queue holds some 4 KiB.
visible() { tmux_ capture-pane -p -J -t "$target"; }
batch_ran() {
  visible | grep -qF "TokenList: INSERT  INTO  Wide  VALUES  FROM  (  \"r${1}c0\"" &&
    [[ $(visible | sed 's/ *$//' | tail -n 1) == "${kPrompt% }" ]]
}
for ((r = 0; r < rows; r += 10)); do
  sed -n "$((r + 1)),$((r + 10))p" "$work/rows.txt" >"$work/batch.txt"
  tmux_ load-buffer "$work/batch.txt"
  tmux_ paste-buffer -t "$target"
  wait_until "row $((r + 9))" batch_ran $((r + 9))
done
prompts=$((prompts + rows))
wait_until "the prompts after the pasted rows" prompts_shown "$prompts"

# Whether the shell is blocked writing a chunk of its output buffer (at
# least 256 bytes; the editor writes less at a time) to standard output.
writing_output() {
  local call
  call=$(cat "/proc/$shell_pid/syscall" 2>/dev/null) || return 1
  read -r number fd _ count _ <<<"$call"
  [[ $number == 1 && $fd == 0x1 ]] && ((count >= 0x100))
}

# Ctrl-C during SHOW Wide, the output held by Ctrl-S. Ctrl-S goes after the
# Enter, or the editor's own echo of the line would be what is held; so it
# may come too late, when the listing has been written already (the prompt
# is what is held then): the output is let go with Ctrl-Q and the SHOW tried
# again.
interrupted=0
for ((attempt = 1; attempt <= 20 && !interrupted; ++attempt)); do
  # Each attempt counts on a cleared history: a whole listing is some 20,100
  # lines, and two of them would push the prompts counted out of tmux's
  # history of 50,000.
  tmux_ clear-history -t "$target"
  prompts=$(prompt_count)
  shown_before=$(count_lines "${kPrompt}SHOW Wide ;")
  type_text 'SHOW Wide ;'
  wait_until "the typed SHOW" has_lines "${kPrompt}SHOW Wide ;" $((shown_before + 1))
  last_cells=$(count_lines "$last_cell")
  tmux_ send-keys -t "$target" Enter
  tmux_ send-keys -t "$target" C-s
  expected_log+=('SHOW Wide ;')
  prompts=$((prompts + 1))
  held=0
  for ((i = 0; i < 100; ++i)); do
    if writing_output; then
      held=1
      break
    fi
    sleep 0.02
  done
  if ((held)); then
    tmux_ send-keys -t "$target" C-c
    interrupted=1
  else
    tmux_ send-keys -t "$target" C-q
  fi
  wait_until "the prompt after SHOW Wide" prompts_shown "$prompts"
done
((interrupted)) || fail "the SHOW never found the output held"
# The listing was stopped: its last cell never came.
[[ $(count_lines "$last_cell") == "$last_cells" ]] || fail "the interrupted SHOW went on"
tmux_ send-keys -t "$target" C-q

# The session goes on: the tables are there, and a SAVE holds every line.
run_line 'SHOW Food ;'
expected_log+=('SHOW Food ;')
wait_until "the Food listing" has_lines 'Biscuits' 1
run_line 'INSERT INTO Wide VALUES FROM ( "late" ) ;'
# Too few values: a message, nothing inserted, but the statement ran.
expected_log+=('INSERT INTO Wide VALUES FROM ( "late" ) ;')

# Each error that ends a piped run with status 1 prints as there, drops its
# statement and prompts again: no "arguments:" listing, nothing logged.
run_line 'CREATE TABLE Nums ( n INTEGER , s VARCHAR(4) ) ;'
expected_log+=('CREATE TABLE Nums ( n INTEGER , s VARCHAR(4) ) ;')
fatal_lines=(
  'SHOW Fod ;'
  'INSERT INTO Fod VALUES FROM ( 1 ) ;'
  'INSERT INTO Nums VALUES FROM ( "one" , "s" ) ;'
  'INSERT INTO Nums VALUES FROM ( 1 , 2 ) ;'
  'INSERT INTO Nums VALUES FROM ( 1 , "s" , 3 ) ;'
)
for line in "${fatal_lines[@]}"; do
  arguments_before=$(count_lines 'arguments:')
  run_line "$line"
  # What a piped run of the same statement prints after its echo and banner.
  mkdir -p "$work/piped"
  printf 'CREATE TABLE Nums ( n INTEGER , s VARCHAR(4) ) ;\n%s\n' "$line" >"$work/piped/in"
  (cd "$work/piped" && "$shell" <in >out)
  piped_status=$?
  [[ $piped_status == 1 ]] || fail "piped '$line' ended with $piped_status, not 1"
  message=$(tac "$work/piped/out" | sed -n '/^Command: /q;p' | tac)
  shown=$(screen | sed 's/ *$//' | tac | sed -n "/^Command: /q;p" | tac | sed '$d')
  [[ $shown == "$message" ]] ||
    fail "'$line' printed '$shown' at the terminal, '$message' in a pipe"
  [[ $(count_lines 'arguments:') == "$arguments_before" ]] ||
    fail "'$line' went on to its arguments listing"
done
run_line 'INSERT INTO Nums VALUES FROM ( 7 , "s" ) ;'
expected_log+=('INSERT INTO Nums VALUES FROM ( 7 , "s" ) ;')
run_line 'SHOW Nums ;'
expected_log+=('SHOW Nums ;')
wait_until "the Nums listing" has_lines '7' 1
[[ $(count_lines 'one') == 0 ]] || fail "a dropped INSERT inserted its row"
run_line 'SAVE all ;'
expected_log+=('SAVE all ;')

[[ -f "$run_dir/all.txt" ]] || fail "SAVE wrote no all.txt"
printf '%s\n' "${expected_log[@]}" >"$work/expected.txt"
if ! cmp -s "$work/expected.txt" "$run_dir/all.txt"; then
  diff -u <(cut -c1-100 "$work/expected.txt") <(cut -c1-100 "$run_dir/all.txt") | head -40
  fail "all.txt differs from the lines run"
fi
# The saved log replays in a pipe to its end.
mkdir "$work/replay"
(cd "$work/replay" && "$shell" <"$run_dir/all.txt" >out)
replay_status=$?
[[ $replay_status == 0 ]] || fail "the saved log replayed in a pipe ended with $replay_status"

tmux_ send-keys -t "$target" C-d
wait_until "the end after Ctrl-D" test -s "$work/status"
[[ $(cat "$work/status") == "status 0" ]] || fail "exit $(cat "$work/status") after Ctrl-D"

# Piped input keeps the default: Ctrl-C (SIGINT) ends the process.
# (A command started with & in a script ignores SIGINT; env gives the
# shell the default disposition, as a command started at a prompt has.)
mkfifo "$work/fifo"
env --default-signal=INT "$shell" <"$work/fifo" >"$work/piped.out" &
piped_pid=$!
exec 3>"$work/fifo"
echo 'SHOW Food ;' >&3
# The second prompt: the shell has run the line and waits for the next.
piped_prompts() { (($(grep -o "$kPrompt" "$work/piped.out" | wc -l) >= 2)); }
wait_until "the piped run's second prompt" piped_prompts
kill -INT "$piped_pid"
wait "$piped_pid"
piped_status=$?
exec 3>&-
[[ $piped_status == 130 ]] || fail "SIGINT to a piped run: status $piped_status, not 130"

echo "PASSED: SHOW stopped at attempt $((attempt - 1)), ${#fatal_lines[@]} errors dropped," \
  "${#expected_log[@]} lines logged"
