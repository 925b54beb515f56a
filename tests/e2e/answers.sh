# Answers in a real terminal, from word lists built by zephran-lists.
#   bash answers.sh ZEPHRAN ZEPHRAN_LISTS CASE
source "$(dirname "$0")/lib.sh"
case_name=$3

start_pane

# Types an entry and waits for the prompt of the next one, or the end of
# the batch; no results file may outlive its answer.
enter() {
  keys "$1" Enter
  wait_for "$2"
  expect_no_results_file
}

# From the completion screen to the shell, leaving nothing behind.
leave_after_batch() {
  keys x
  wait_for "Please choose 1 or 2 :"
  keys 2
  wait_for "Thanks!"
  expect_terminal_restored
  expect_no_results_file
}

batch_of_five() {
  build_word_lists
  run_program
  keys x 5
  wait_for "Enter scrambled word number 1: "
  enter Tea "number 2: "
  enter zzqx "number 3: "
  enter "" "number 4: "
  enter LeMoN "number 5: "
  enter Conversation "* PROCESSING COMPLETED *"

  local want=(
    ""
    "Enter scrambled word number 1: Tea"
    "Possible answers include:"
    "ate     eat     eta     tea"
    ""
    "Enter scrambled word number 2: zzqx"
    "Possible answers include:"
    "* NO MATCH FOUND *"
    ""
    "Enter scrambled word number 3:"
    "Possible answers include:"
    "* NO SCRAMBLED WORD ENTERED *"
    ""
    "Enter scrambled word number 4: LeMoN"
    "Possible answers include:"
    "lemon   melon"
    ""
    "Enter scrambled word number 5: Conversation"
    "Possible answers include:"
    "conservation    conversation"
    ""
  )
  local r line
  for r in "${!want[@]}"; do
    line=$(row $((r + 1)))
    line=${line%"${line##*[! ]}"}
    [ "$line" = "${want[r]}" ] || fail "row $((r + 1)): wanted '${want[r]}', got '$line'"
  done
  expect_at 23 27 "* PROCESSING COMPLETED *"
  expect_at 24 27 "Press any key to continue"

  leave_after_batch
}

# Every ordering of "abcd" is a word here, so each answer fills three rows
# and five entries scroll the screen.
scroll_and_again() {
  local dictionary=$work/.dictionary letters
  for letters in abcd abdc acbd acdb adbc adcb bacd badc bcad bcda bdac bdca \
                 cabd cadb cbad cbda cdab cdba dabc dacb dbac dbca dcab dcba tea eat; do
    echo "$letters"
  done >"$dictionary"
  build_word_lists "$dictionary"
  run_program
  keys x 5
  wait_for "Enter scrambled word number 1: "
  enter dcba "number 2: "
  enter DCBA "number 3: "
  enter bdca "number 4: "
  enter cadb "number 5: "
  enter abcd "* PROCESSING COMPLETED *"

  # The first prompt has scrolled away; the completion lines stand over the
  # answers, which keep the columns around them.
  screen | grep -qF "number 1: dcba" && fail "the screen did not scroll"
  expect_at 23 27 "* PROCESSING COMPLETED *"
  expect_at 24 27 "Press any key to continue"
  local answers
  answers=$(row 23)
  [ "${answers:0:26}" != "$(printf '%26s' '')" ] || fail "row 23 lost the answers beside the completion line"

  keys x
  wait_for "Please choose 1 or 2 :"
  keys 1
  wait_for "ZEPHRAN VERSION 1.0"
  keys x 1
  wait_for "Enter scrambled word number 1: "
  enter eat "* PROCESSING COMPLETED *"
  expect_at 2 1 "Enter scrambled word number 1: eat"
  expect_at 4 1 "tea     eat"
  leave_after_batch
}

"$case_name"
echo "ok: $case_name"
