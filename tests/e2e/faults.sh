# Faults from outside the program, met in a real terminal or through pipes:
# word lists that go away or are no files, a full disk, the terminal going
# away, signals at every screen, and readers and writers that fail.
#   bash faults.sh ZEPHRAN ZEPHRAN_LISTS CASE
source "$(dirname "$0")/lib.sh"
case_name=$3

dictionary=$work/.dictionary
printf '%s\n' tea eat ate lemon melon dogs gods >"$dictionary"

# Starts the program in the pane through sh, which leaves its process id in
# .pid, runs $1 and then becomes the program.
start_program() {
  keys "sh -c 'echo \$\$ > .pid; ${1:-true}; exec \"\$0\"' $zephran" Enter
  wait_for "$shown_title"
  pid=$(cat "$work/.pid")
}

# Waits until the process has ended; a zombie nobody reaps has ended too.
expect_ended() {
  local deadline=$((SECONDS + 5)) state
  while state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) && [ "$state" != Z ]; do
    [ $SECONDS -lt $deadline ] || fail "the program is still running (state $state)"
    sleep 0.05
  done
}

# Types an entry and waits for the text that follows its answer.
enter() {
  keys "$1" Enter
  wait_for "$2"
}

# The row below the last "Possible answers include:", blanks at its end left off.
last_answer() {
  screen | grep -A1 -F "$shown_answers_header" | tail -1 | sed 's/ *$//'
}

expect_answer() {
  [ "$(last_answer)" = "$1" ] || fail "answer: wanted '$1', got '$(last_answer)'"
}

leave() {
  keys x
  wait_for "$shown_again_question"
  keys 2
  wait_for "$shown_thanks"
}

lists_gone_or_no_files() {
  build_word_lists "$dictionary"
  start_pane
  start_program
  keys x 5
  wait_for 'number 1: '
  enter tea 'number 2: '
  expect_answer 'tea     eat     ate'
  rm "$work/smallws"
  enter eat 'number 3: '
  expect_answer "${shown_list_unreadable/<list>/smallws}"
  # A folder and a FIFO in place of lists are named, never waited on.
  mkdir "$work/smallws"
  rm "$work/4words" && mkfifo "$work/4words"
  enter ate 'number 4: '
  expect_answer "${shown_list_unreadable/<list>/smallws}"
  enter dogs 'number 5: '
  expect_answer "${shown_list_unreadable/<list>/4words}"
  enter melon "$shown_completed"
  expect_answer 'lemon   melon'
  expect_no_results_file
  leave
  expect_terminal_restored
  expect_no_results_file
}

# A file size limit of 0 is a disk with no room: the answer is lost, the
# program is not, and the next batch is answered as the limit allows.
full_disk() {
  build_word_lists "$dictionary"
  start_pane
  start_program 'ulimit -f 0'
  keys x 1
  wait_for 'number 1: '
  enter tea "$shown_completed"
  expect_at 3 1 "$shown_answers_header"
  expect_at 4 1 "$shown_results_cut_short"
  expect_no_results_file
  leave
  expect_terminal_restored
}

# The pane closed under the program: it ends, leaving no results file.
terminal_gone() {
  local at=$1 how=$2 before=${3:-true}
  build_word_lists "$dictionary"
  start_pane
  start_program "$before"
  keys x
  wait_for "$shown_number_question"
  if [ "$at" = line ]; then
    keys 1
    wait_for 'number 1: '
    keys lemo
    wait_for 'number 1: lemo'
  fi
  t "$how" -t e2e
  expect_ended
  expect_no_results_file
}

terminal_gone_at_menu() { terminal_gone menu kill-session; }
terminal_gone_in_line() { terminal_gone line kill-pane; }
# Started with hangups ignored (nohup): the terminal's end ends the input.
terminal_gone_in_line_hangups_ignored() { terminal_gone line kill-pane "trap '' HUP"; }

# Goes to a screen of the program and waits until it is drawn.
go_to() {
  case $1 in
    title) ;;
    count_menu)
      keys x
      wait_for "$shown_number_question" ;;
    line)
      keys x 1
      wait_for 'number 1: '
      keys te
      wait_for 'number 1: te' ;;
    completion)
      keys x 1
      wait_for 'number 1: '
      enter tea "$shown_completed" ;;
    again_menu)
      keys x 1
      wait_for 'number 1: '
      enter tea "$shown_completed"
      keys x
      wait_for "$shown_again_question" ;;
  esac
}

# The signal at each screen in turn ends the program by that signal, with
# the terminal as it was and no results file left.
signal_at_every_screen() {
  local signal=$1 status=$2 screen_name shown
  build_word_lists "$dictionary"
  start_pane
  for screen_name in title count_menu line completion again_menu; do
    start_program
    go_to "$screen_name"
    kill "-$signal" "$pid"
    # Keys typed before the terminal is back in line mode would keep the
    # program's Enter, which ends no line for the shell.
    expect_ended
    shown=$(exit_status)
    [ "$shown" = "$status" ] || fail "$signal at $screen_name: status $shown, wanted $status"
    expect_terminal_restored
    expect_no_results_file
    keys clear Enter
    wait_for_shell
  done
}

sigterm_at_every_screen() { signal_at_every_screen TERM 143; }
sighup_at_every_screen() { signal_at_every_screen HUP 129; }

# Input and output that are no terminal and fail: the program ends by
# itself, in bounded time and output, and leaves no results file.
pipes_that_fail() {
  build_word_lists "$dictionary"
  cd "$work"
  local status
  # Input that ends at once, at the title's key wait.
  status=0
  "$zephran" </dev/null >"$work/.out" || status=$?
  [ "$status" = 0 ] || fail "input at its end: status $status"
  [ "$(wc -c <"$work/.out")" -lt 2000 ] || fail "input at its end: too much output"
  # Every write to the screen fails: the batch is still read and answered.
  status=0
  printf 'x2tea\nlemon\nx2' | "$zephran" >/dev/full || status=$?
  [ "$status" = 0 ] || fail "a full output: status $status"
  expect_no_results_file
  # The reader of the output goes away after its first byte: the program
  # ends by SIGPIPE wherever it stands, and takes its results file with it.
  { printf 'x5'; printf 'tea\n%.0s' 1 2 3 4 5; printf 'x2'; } | "$zephran" | head -c 1 >/dev/null || true
  expect_no_results_file
}

"$case_name"
echo "ok: $case_name"
