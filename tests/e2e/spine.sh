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
  wait_for "Select the number of scrambled words:"
  expect_screen number_menu

  # A key the menu does not take only draws it again.
  keys z
  settle
  expect_screen number_menu
  expect_cursor 16 42

  keys 2
  wait_for "Enter scrambled word number 1: "
  expect_at 2 1 "Enter scrambled word number 1:"
  expect_cursor 2 32
  keys Stapler Enter
  wait_for "Enter scrambled word number 2: "
  expect_at 2 1 "Enter scrambled word number 1: Stapler"
  keys Enter
  wait_for "* PROCESSING COMPLETED *"
  expect_screen stapler_and_empty

  keys x
  wait_for "Please choose 1 or 2 :"
  expect_screen again_menu

  # Back to the title; its key and the batch size typed at once.
  keys 1
  wait_for "ZEPHRAN VERSION 1.0"
  keys x3
  wait_for "Enter scrambled word number 1: "
  for word in one two three; do keys "$word" Enter; done
  wait_for "* PROCESSING COMPLETED *"
  expect_at 2 1 "Enter scrambled word number 1: one"
  keys x
  wait_for "Please choose 1 or 2 :"

  keys 2
  wait_for "Thanks!"
  expect_at 18 30 "Thanks!"
  # The shell's prompt comes below the notice, not behind it.
  wait_for '$'
  expect_at 18 30 "Thanks!"
  [ "$(row 18)" = "$(printf '%29sThanks!' '')" ] || fail "something was written behind Thanks!"
  expect_at 19 1 '$'
  expect_no_results_file
  expect_terminal_restored
  # The notice is still there above the shell's lines.
  screen | grep -qF "Thanks!" || fail "the closing notice did not stay"
}

break_at_menu() {
  run_program
  keys x
  wait_for "Select the number of scrambled words:"
  keys C-c
  expect_terminal_restored
}

break_in_line() {
  run_program
  keys x 1
  wait_for "Enter scrambled word number 1: "
  keys abc
  wait_for "number 1: abc"
  keys C-c
  expect_terminal_restored
  expect_no_results_file
}

"$case_name"
echo "ok: $case_name"
