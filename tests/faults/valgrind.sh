# The whole program under valgrind's memcheck: no invalid read or write, no
# use of an undefined value, no leak, through pipes and in a real terminal,
# over every kind of answer and the failures of lists and results file.
#   bash valgrind.sh ZEPHRAN ZEPHRAN_LISTS CASE
# Exits 77 (skipped) when valgrind, or tmux for the terminal, is missing.
set -euo pipefail
command -v valgrind >/dev/null || { echo "valgrind not found: skipped"; exit 77; }
[ "$3" != terminal ] || command -v tmux >/dev/null || { echo "tmux not found: skipped"; exit 77; }
source "$(dirname "$0")/../e2e/lib.sh"
case_name=$3

# Memory still reachable at the end is not lost: the C++ runtime's
# emergency pool for exceptions stays allocated for the life of the program.
memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible
          --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes)

# Lists with every kind of answer, and two failures to meet: a list that
# is a folder, and a results file that cannot be created for one entry.
prepare_folder() {
  printf '%s\n' tea eat ate lemon melon conversation conservation "$(printf 'q%.0s' {1..39})potato" \
    >"$work/.dictionary"
  build_word_lists "$work/.dictionary"
  rm "$work/7wrds" && mkdir "$work/7wrds"
}

piped() {
  prepare_folder
  cd "$work"
  local entries status=0
  # A batch of five, a second batch after 1, keys and lines a user might send.
  entries='x5Tea\nzzqx\n\nConversation\nabcdefg\nx1x3tatopo\nlEmOn\n\x1b[A\xc3\xa9\nx2'
  printf '%b' "$entries" | "${memcheck[@]}" --log-file="$work/.valgrind" "$zephran" >"$work/.out" || status=$?
  [ "$status" = 0 ] || fail "status $status: $(cat "$work/.valgrind")"
  [ ! -s "$work/.valgrind" ] || fail "memcheck: $(cat "$work/.valgrind")"
  grep -A1 -F "$shown_answers_header" "$work/.out" | grep -qE 'conservation.*conversation|conversation.*conservation' ||
    fail "the batch was not answered: $(cat "$work/.out")"
  grep -qF "${shown_list_unreadable/<list>/7wrds}" "$work/.out" || fail "the folder list was not named"
  expect_no_results_file
}

terminal() {
  prepare_folder
  start_pane
  keys "${memcheck[*]} --log-file=.valgrind $zephran" Enter
  wait_for "$shown_title" 30
  keys x 4
  wait_for 'number 1: ' 10
  keys Tea Enter
  wait_for 'number 2: ' 10
  # Editing keys in a line: Backspace, a cursor key, a UTF-8 letter erased.
  keys lemx BSpace Left o n é BSpace Enter
  wait_for 'number 3: ' 10
  keys Enter
  wait_for 'number 4: ' 10
  mkdir "$work/$shown_results_file"  # the last entry's results file cannot be created
  keys melon Enter
  wait_for "$shown_completed" 10
  screen | grep -qF "$shown_results_not_made" || fail "the results file fault was not shown"
  screen | grep -qF 'lemon   melon' || fail "the edited line was not answered"
  keys F1 x
  wait_for "$shown_again_question" 10
  keys 2
  wait_for "$shown_thanks" 10
  local status
  status=$(exit_status 30)
  [ "$status" = 0 ] || fail "status $status: $(cat "$work/.valgrind")"
  [ ! -s "$work/.valgrind" ] || fail "memcheck: $(cat "$work/.valgrind")"
  expect_terminal_restored
}

"$case_name"
echo "ok: $case_name"
