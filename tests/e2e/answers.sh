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

batch_of_five() {
  build_word_lists
  run_program
  keys x 5
  wait_for "${shown_entry_prompt/<n>/1} "
  enter Tea "number 2: "
  enter zzqx "number 3: "
  enter "" "number 4: "
  enter LeMoN "number 5: "
  enter Conversation "$shown_completed"

  local want=(
    ""
    "${shown_entry_prompt/<n>/1} Tea"
    "$shown_answers_header"
    "ate     eat     eta     tea"
    ""
    "${shown_entry_prompt/<n>/2} zzqx"
    "$shown_answers_header"
    "$shown_no_match"
    ""
    "${shown_entry_prompt/<n>/3}"
    "$shown_answers_header"
    "$shown_no_entry"
    ""
    "${shown_entry_prompt/<n>/4} LeMoN"
    "$shown_answers_header"
    "lemon   melon"
    ""
    "${shown_entry_prompt/<n>/5} Conversation"
    "$shown_answers_header"
    "conservation    conversation"
    ""
  )
  local r line
  for r in "${!want[@]}"; do
    line=$(row $((r + 1)))
    line=${line%"${line##*[! ]}"}
    [ "$line" = "${want[r]}" ] || fail "row $((r + 1)): wanted '${want[r]}', got '$line'"
  done
  expect_at 23 27 "$shown_completed"
  expect_at 24 27 "$shown_press_any_key"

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
  wait_for "${shown_entry_prompt/<n>/1} "
  enter dcba "number 2: "
  enter DCBA "number 3: "
  enter bdca "number 4: "
  enter cadb "number 5: "
  enter abcd "$shown_completed"

  # The first prompt has scrolled away; the completion lines stand over the
  # answers, which keep the columns around them.
  screen | grep -qF "number 1: dcba" && fail "the screen did not scroll"
  expect_at 23 27 "$shown_completed"
  expect_at 24 27 "$shown_press_any_key"
  local answers
  answers=$(row 23)
  [ "${answers:0:26}" != "$(printf '%26s' '')" ] || fail "row 23 lost the answers beside the completion line"

  another_batch_of_one
  enter eat "$shown_completed"
  expect_at 2 1 "${shown_entry_prompt/<n>/1} eat"
  expect_at 4 1 "tea     eat"
  leave_after_batch
}

"$case_name"
echo "ok: $case_name"
