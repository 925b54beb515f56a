# Shared steps of the terminal tests: a private tmux server with one 80x25
# pane running dash in a scratch folder of word lists.
#   source lib.sh ZEPHRAN ZEPHRAN_LISTS
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/shown.sh"

# tmux, and Wine's console in its pane, read the keys' bytes in the
# locale's character set: UTF-8, whatever locale the tests were started in.
export LC_ALL=C.UTF-8

zephran=$1
zephran_lists=$2
screens=$(cd "$(dirname "${BASH_SOURCE[0]}")/../support/screens" && pwd)
work=$(mktemp -d /tmp/zephran-e2e.XXXXXX)
socket=zephran-e2e-$$
conf=$work/.tmux.conf

t() { tmux -L "$socket" -f "$conf" "$@"; }

cleanup() {
  t kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  t capture-pane -p -t e2e >&2 2>/dev/null || true
  echo "----------------" >&2
  exit 1
}

# Word lists built from Debian's dictionary, as the program is set up for users.
build_word_lists() {
  "$zephran_lists" --output "$work" "${1:-/usr/share/dict/american-english}" >/dev/null
}

# dash, not bash: bash puts the terminal back itself when a job dies by a
# signal, which would hide a program that leaves it raw.
start_pane() {
  printf 'set -g status off\nset -g default-terminal xterm-256color\nset -g history-limit 0\n' >"$conf"
  t new-session -d -s e2e -x "${1:-80}" -y "${2:-25}" -c "$work" "env PS1='$ ' dash"
  wait_for '$'
  t send-keys -t e2e 'stty -g > .stty-before; clear' Enter
  sleep 0.2
}

screen() { t capture-pane -p -t e2e; }

# Row r (1-based) of the pane.
row() { screen | sed -n "${1}p"; }

# Waits until the screen holds text, for at most $2 seconds (default 5).
# tmux drops the blanks at the end of a row, so the text's are dropped too.
wait_for() {
  local text=${1%"${1##*[! ]}"} deadline=$((SECONDS + ${2:-5}))
  until screen | grep -qF -- "$text"; do
    [ $SECONDS -lt $deadline ] || fail "waited for: $text"
    sleep 0.05
  done
}

# Waits until the screen stops changing, so a check sees a finished screen.
settle() {
  local before now
  before=$(screen)
  while sleep 0.15; now=$(screen); [ "$now" != "$before" ]; do before=$now; done
}

# Fails unless row r holds text starting at column c (both 1-based).
expect_at() {
  local r=$1 c=$2 text=$3 line
  line=$(row "$r")
  [ "${line:c-1:${#text}}" = "$text" ] || fail "row $r column $c: wanted '$text', got '${line:c-1:${#text}}'"
}

# Fails unless row r, without its trailing blanks, is exactly the text.
row_is() {
  local line
  line=$(row "$1")
  line=${line%"${line##*[! ]}"}
  [ "$line" = "$2" ] || fail "row $1: wanted '$2', got '$line'"
}

# Fails unless rows first (default 1) to 25 of the pane are the screen of
# that name in the table of screens every platform's tests share.
expect_screen() {
  local name=$1 first=${2:-1} wanted got
  wanted=$(sed -n "$first,25p" "$screens/$name")
  got=$(screen | sed -n "$first,25p" | sed 's/ *$//')
  [ "$got" = "$wanted" ] || fail "screen $name differs:
$(diff <(echo "$wanted") <(echo "$got"))"
}

expect_cursor() {
  local at
  at=$(t display -p -t e2e '#{cursor_y} #{cursor_x}')
  [ "$at" = "$(($1 - 1)) $(($2 - 1))" ] || fail "cursor at $at (0-based), wanted row $1 column $2"
}

keys() { t send-keys -t e2e "$@"; }

# Exact bytes, for key sequences tmux would otherwise translate.
bytes() { t send-keys -t e2e -H "$@"; }

run_program() {
  keys "$zephran" Enter
  wait_for "$shown_title"
}

# Waits for the shell to be back and checks that the terminal modes are
# exactly as they were before the program ran.
expect_terminal_restored() {
  wait_for_shell
  keys 'stty -g > .stty-after; cmp -s .stty-before .stty-after && echo MODES-KEPT || echo MODES-CHANGED' C-j
  wait_for 'MODES-'
  screen | grep -q 'MODES-KEPT' || fail "terminal modes changed: $(cat "$work/.stty-before") -> $(cat "$work/.stty-after")"
  keys 'stty -a | tr " " "\n" | grep -xE "echo|icanon" | sort | tr "\n" " "; echo' C-j
  wait_for 'echo icanon'
}

# The shell answers again: the program has ended. The shell's commands end
# with a line feed rather than Enter: typed while the program's mode still
# holds, Enter stays a carriage return, which ends no line for the shell.
wait_for_shell() {
  local deadline=$((SECONDS + 5))
  keys 'echo SHELL-$((40+2))' C-j
  until screen | grep -qF 'SHELL-42'; do
    [ $SECONDS -lt $deadline ] || fail "the shell did not come back"
    sleep 0.05
  done
}

# The exit status of what ended last in the pane, as its shell tells it.
exit_status() {
  local deadline=$((SECONDS + ${1:-5})) found
  keys 'echo STATUS-$?' C-j
  # Typed ahead, the command may show before the program has ended, and
  # its answer behind the next prompt.
  until found=$(screen | grep -oE 'STATUS-[0-9]+$' | tail -1) && [ -n "$found" ]; do
    [ $SECONDS -lt $deadline ] || fail "the shell showed no exit status"
    sleep 0.05
  done
  echo "${found#STATUS-}"
}

expect_no_results_file() {
  [ ! -e "$work/$shown_results_file" ] || fail "a results file was left behind"
}

# From the completion screen through the title to the prompt of a batch of one.
another_batch_of_one() {
  keys x
  wait_for "$shown_again_question"
  keys 1
  wait_for "$shown_title"
  keys x 1
  wait_for "${shown_entry_prompt/<n>/1} "
}

# From the completion screen to the shell, leaving nothing behind.
leave_after_batch() {
  keys x
  wait_for "$shown_again_question"
  keys 2
  wait_for "$shown_thanks"
  expect_terminal_restored
  expect_no_results_file
}
