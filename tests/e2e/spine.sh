# The program in a real terminal: screens at their places, menus, keys
# typed ahead, entries echoed, and the terminal given back intact.
#   bash spine.sh ZEPHRAN ZEPHRAN_LISTS CASE
source "$(dirname "$0")/lib.sh"
case_name=$3

start_pane
build_word_lists

full_cycle() {
  run_program
  settle
  expect_screen title
  expect_cursor 22 53

  keys x
  wait_for "$shown_number_question"
  expect_screen number_menu

  # A key the menu does not take only draws it again.
  keys z
  settle
  expect_screen number_menu
  expect_cursor 16 42

  keys 2
  wait_for "${shown_entry_prompt/<n>/1} "
  expect_at 2 1 "${shown_entry_prompt/<n>/1}"
  expect_cursor 2 32
  keys Stapler Enter
  wait_for "${shown_entry_prompt/<n>/2} "
  expect_at 2 1 "${shown_entry_prompt/<n>/1} Stapler"
  keys Enter
  wait_for "$shown_completed"
  expect_screen stapler_and_empty

  keys x
  wait_for "$shown_again_question"
  expect_screen again_menu

  # Back to the title; its key and the batch size typed at once.
  keys 1
  wait_for "$shown_title"
  keys x3
  wait_for "${shown_entry_prompt/<n>/1} "
  for word in one two three; do keys "$word" Enter; done
  wait_for "$shown_completed"
  expect_at 2 1 "${shown_entry_prompt/<n>/1} one"
  keys x
  wait_for "$shown_again_question"

  keys 2
  wait_for "$shown_thanks"
  expect_at 18 30 "$shown_thanks"
  # The shell's prompt comes below the notice, not behind it.
  wait_for '$'
  expect_at 18 30 "$shown_thanks"
  [ "$(row 18)" = "$(printf '%29s' '')$shown_thanks" ] || fail "something was written behind Thanks!"
  expect_at 19 1 '$'
  expect_no_results_file
  expect_terminal_restored
  # The notice is still there above the shell's lines.
  screen | grep -qF "$shown_thanks" || fail "the closing notice did not stay"
}

break_at_menu() {
  run_program
  keys x
  wait_for "$shown_number_question"
  keys C-c
  expect_terminal_restored
}

break_in_line() {
  run_program
  keys x 1
  wait_for "${shown_entry_prompt/<n>/1} "
  keys abc
  wait_for "number 1: abc"
  keys C-c
  expect_terminal_restored
  expect_no_results_file
}

"$case_name"
echo "ok: $case_name"
