# Entries with capitals of other alphabets, answered from lists that
# zephran-lists made: through pipes, typed in a terminal, and from Debian's
# French, German and Spanish dictionaries.
#   bash languages.sh ZEPHRAN ZEPHRAN_LISTS CASE
source "$(dirname "$0")/lib.sh"
case_name=$3

repeat() {
  local times=$1 text=$2 out=
  while [ "$times" -gt 0 ]; do out+=$text; times=$((times - 1)); done
  printf '%s' "$out"
}

# Each entry with the answers it must be given; the last, 19 Ⱥ (38 bytes),
# lowers to 57 bytes and is cut to the 12 ⱥ within 38.
entries=("ÉTÉ" "REGRÄ" "ΣΟΦΊΑ" "МОД" "NİT" "$(repeat 19 Ⱥ)")
answers=("été" "ärger" "σοφία" "дом мод" "tin nit" "$(repeat 12 ⱥ)")

build_fixture_lists() {
  printf '%s\n' été ärger σοφία дом мод tin nit "$(repeat 12 ⱥ)" >"$work/.dictionary"
  build_word_lists "$work/.dictionary"
}

# An answers line, of a transcript or a screen: the words in order, one
# blank between them in place of the tab or the blanks to the next stop.
expect_answers() {
  local got=$1 want=$2 entry=$3
  got=$(printf '%s' "$got" | tr -s ' \t' '  ' | sed 's/ $//')
  [ "$got" = "$want" ] || fail "'$entry': wanted '$want', got '$got'"
}

piped_capitals() {
  build_fixture_lists
  local keys="x5" i
  for i in 0 1 2 3 4; do keys+="${entries[i]}"$'\n'; done
  keys+="x1x1${entries[5]}"$'\n'"x2"
  printf '%s' "$keys" | (cd "$work" && "$zephran") >"$work/.transcript"
  local given=()
  mapfile -t given < <(grep -A1 -F "$shown_answers_header" "$work/.transcript" | grep -v -e "^$shown_answers_header" -e '^--$')
  [ ${#given[@]} -eq ${#entries[@]} ] || fail "wanted ${#entries[@]} answers, got ${#given[@]}"
  for i in "${!entries[@]}"; do expect_answers "${given[i]}" "${answers[i]}" "${entries[i]}"; done
  expect_no_results_file
}

typed_capitals() {
  build_fixture_lists
  start_pane
  run_program
  keys x 5
  local i r
  for i in 0 1 2 3 4; do
    wait_for "${shown_entry_prompt/<n>/$((i + 1))} "
    keys "${entries[i]}" Enter
  done
  wait_for "$shown_completed"
  for i in 0 1 2 3 4; do
    r=$((4 * i + 2))
    expect_at "$r" 1 "${shown_entry_prompt/<n>/$((i + 1))} ${entries[i]}"
    expect_answers "$(row $((r + 2)))" "${answers[i]}" "${entries[i]}"
  done
  another_batch_of_one
  keys "${entries[5]}" Enter
  wait_for "$shown_completed"
  expect_answers "$(row 4)" "${answers[5]}" "${entries[5]}"
  leave_after_batch
}

# Debian's dictionaries as a user builds them, each asked an entry in
# capitals; German writes its nouns with a capital, so Haus needs --lowercase.
debian_dictionaries() {
  local rows=(
    "french|ÉCRIT|écrit récit"
    "ngerman|STRAẞE|straße"
    "ngerman|HAUS|haus"
    "spanish|ÁRBOL|árbol"
  )
  local line dictionary entry want
  for line in "${rows[@]}"; do
    IFS='|' read -r dictionary entry want <<<"$line"
    "$zephran_lists" --lowercase --output "$work" "/usr/share/dict/$dictionary" >/dev/null ||
      fail "zephran-lists --lowercase refused /usr/share/dict/$dictionary"
    printf 'x1%s\nx2' "$entry" | (cd "$work" && "$zephran") >"$work/.transcript"
    expect_answers "$(grep -A1 -F "$shown_answers_header" "$work/.transcript" | tail -1)" "$want" "$entry"
  done
}

"$case_name"
echo "ok: $case_name"
