# shellcheck shell=bash disable=SC2034,SC2154  # the sourcing test sets kTimeoutSeconds and uses the rest
# Shared by the tests that drive the shell at a real terminal through tmux.
# Sourced with the test's arguments, DBSHELL HAVE_EDITOR, after the test has
# set kTimeoutSeconds: exits 2 without them, 77 (skipped) when the shell has no line editor
# or tmux is missing; otherwise sets up a scratch directory (run_dir, where
# the shell runs), a tmux server of its own with `tmux_`, the session name
# `target`, and the helpers below. KEEP_TMUX=1 leaves the server and the
# scratch directory in place, to look at after a failure.

if (($# < 1)); then
  echo "usage: [KEEP_TMUX=1] $0 DBSHELL HAVE_EDITOR" >&2
  exit 2
fi
shell=$(realpath "$1")
readonly kSkip=77
readonly kPrompt='Enter DBMS Commands: '
case "${2^^}" in
  1 | ON | YES | TRUE) ;;
  *)
    echo "SKIPPED: the shell was built without its line editor"
    exit "$kSkip"
    ;;
esac
if ! command -v tmux >/dev/null; then
  echo "SKIPPED: tmux not found"
  exit "$kSkip"
fi

work=$(mktemp -d)
run_dir="$work/run"
mkdir "$run_dir"
unset TMUX
tmux_() { tmux -S "$work/socket" -f "$work/tmux.conf" "$@"; }
cleanup() {
  tmux_ kill-server >/dev/null 2>&1
  rm -rf "$work"
}
[[ -n ${KEEP_TMUX:-} ]] || trap cleanup EXIT

# The pane stays readable after the shell ends; no status bar takes a row.
cat >"$work/tmux.conf" <<'CONF'
set -g remain-on-exit on
set -g status off
set -g history-limit 50000
set -g default-terminal screen
CONF

# The tmux session that the keys go to and the screen is read from.
target=dbshell

# The whole screen, scrollback included, wrapped lines joined, blanks kept.
screen() { tmux_ capture-pane -p -J -S - -t "$target"; }

fail() {
  echo "FAILED: $*"
  [[ -z ${KEEP_TMUX:-} ]] || echo "kept: $work"
  echo "--- screen ---"
  screen | cut -c1-160 | cat -A | tail -n 60
  exit 1
}

# wait_until DESCRIPTION COMMAND...: runs COMMAND until it succeeds, failing
# with DESCRIPTION after kTimeoutSeconds.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + kTimeoutSeconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "$what: not within ${kTimeoutSeconds} s"
    sleep 0.02
  done
}

# at_least N COMMAND...: whether the number COMMAND prints is N or more.
at_least() { (($("${@:2}") >= $1)); }

# prompt_count: how many prompts the screen has shown.
prompt_count() { screen | grep -c -- "^$kPrompt"; }

# type_text TEXT: types TEXT without Enter; a ";" at the end of a send-keys
# argument would end tmux's command, so it goes as "\;".
type_text() {
  local text=$1
  if [[ $text == *';' ]]; then
    tmux_ send-keys -t "$target" -l -- "${text%;}"
    tmux_ send-keys -t "$target" '\;'
  else
    tmux_ send-keys -t "$target" -l -- "$text"
  fi
}

# trimmed_count TEXT: how many screen lines show TEXT, blanks after it aside:
# the editor may clear the rest of a line with blanks.
trimmed_count() { screen | sed 's/ *$//' | grep -cxF -- "$1"; }
# holding_count TEXT: how many screen lines hold TEXT. The history search
# shows its text on the row after the line, which the screen joins to the
# line when the line fills its row.
holding_count() { screen | sed 's/ *$//' | grep -cF -- "$1"; }
# wait_input TEXT COUNT: waits until COUNT screen lines show TEXT.
wait_input() { wait_until "$2 lines '$1'" at_least "$2" trimmed_count "$1"; }
# wait_within TEXT COUNT: waits until COUNT screen lines hold TEXT.
wait_within() { wait_until "$2 lines holding '$1'" at_least "$2" holding_count "$1"; }
# wait_prompts COUNT: waits until COUNT prompts have been shown.
wait_prompts() { wait_until "$1 prompts" at_least "$1" prompt_count; }

# ran LINE: LINE was typed and Enter pressed; the shell must have run it and
# logged it. `prompts` counts the prompts shown so far, `expected_log` the
# lines the log must hold; a test sets both when its shell starts.
prompts=0
expected_log=()
ran() {
  expected_log+=("$1")
  prompts=$((prompts + 1))
  wait_prompts "$prompts"
}

# start_under_job_control NAME COLUMNS ROWS [DIR [HOME]]: a session of an
# interactive bash in DIR (run_dir) with HOME (the scratch directory), its
# prompt "job$ ", that has started the shell; `target` is set to it.
start_under_job_control() {
  local command
  printf -v command 'cd %q && env -i HOME=%q PATH=%q TERM=screen PS1=%q bash --norc --noprofile -i' \
    "${4:-$run_dir}" "${5:-$work}" "$PATH" 'job$ '
  target=$1
  tmux_ new-session -d -s "$1" -x "$2" -y "$3" "$command" || fail "tmux did not start"
  wait_input 'job$' 1
  type_text "$(printf '%q' "$shell")"
  tmux_ send-keys -t "$target" Enter
  wait_prompts 1
}

# start_redirected NAME [TERM]: a session of the shell under TERM (screen)
# with its output in $work/NAME.out, its status in $work/NAME.status once it
# ends; `target` is set to it.
start_redirected() {
  local command
  target=$1
  printf -v command 'cd %q && TERM=%q %q >%q; echo "status $?" >%q' \
    "$run_dir" "${2:-screen}" "$shell" "$work/$1.out" "$work/$1.status"
  tmux_ new-session -d -s "$1" -x 100 -y 40 "$command" || fail "tmux did not start"
  wait_prompts 1
}
