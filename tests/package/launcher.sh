# The installed `zephran` command on a scratch installation of this build,
# at a prefix of its own: it prepares the user's folder of word lists and
# runs the program there, whatever directory it is typed in.
#   bash launcher.sh CMAKE BUILD_DIR CASE
set -euo pipefail
source "$(dirname "$0")/../support/shown.sh"
cmake=$1
build_dir=$2
case_name=$3

work=$(mktemp -d /tmp/zephran-launcher.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build_dir" --prefix "$work/root" >/dev/null
launcher=$work/root/bin/zephran
installed=$work/root/share/zephran
word_lists=("${shown_lists[@]}")
# Typed somewhere that is not the folder of lists.
mkdir "$work/elsewhere"

fail() {
  echo "FAIL: $*" >&2
  for file in out err; do
    [ -f "$work/$file" ] && { echo "---- $file ----" >&2; cat "$work/$file" >&2; }
  done
  exit 1
}

# run KEYS VAR=VALUE...: the launcher in a clean environment, keys piped in;
# leaves its status in $status and its output in $work/out and $work/err.
run() {
  local keys=$1
  shift
  status=0
  (cd "$work/elsewhere" && printf '%b' "$keys" | env -i PATH=/usr/bin:/bin "$@" "$launcher" >"$work/out" 2>"$work/err") ||
    status=$?
}

one_answer='x1tea\nx2'

# The answers to the one entry, one word a line.
answers() { grep -A1 "$shown_answers_header\$" "$work/out" | sed -n 2p | tr '\t' '\n' | sed '/^$/d'; }

expect_finished() {
  [ "$status" = 0 ] || fail "exit status $status"
  grep -qF "$shown_thanks" "$work/out" || fail "no closing notice"
}

# The folder holds the nine names and nothing else: the results file is gone.
expect_only_lists() {
  local folder=$1
  [ "$(ls -A "$folder" | sort)" = "$(printf '%s\n' "${word_lists[@]}" | sort)" ] ||
    fail "$folder holds: $(ls -A "$folder" | tr '\n' ' ')"
}

expect_link_to_installed() {
  local list=$1 name
  name=$(basename "$list")
  [ -L "$list" ] && [ "$(readlink -f "$list")" = "$(readlink -f "$installed/$name")" ] ||
    fail "$list is not a link to the installed $name"
}

fresh_folder() {
  run "$one_answer" HOME="$work/home"
  expect_finished
  answers | grep -qx eat || fail "'eat' is not among the answers to 'tea'"
  local folder=$work/home/.local/share/zephran
  expect_only_lists "$folder"
  for name in "${word_lists[@]}"; do expect_link_to_installed "$folder/$name"; done
  [ -z "$(ls -A "$work/elsewhere")" ] || fail "files were left where the command was typed"
}

# XDG_DATA_HOME wins when it is an absolute path; a relative one is ignored.
folder_choice() {
  local environment folder
  while IFS='|' read -r environment folder; do
    rm -rf "${work:?}/home" "$work/data"
    # shellcheck disable=SC2086  # the environment column is words
    run "$one_answer" $environment
    expect_finished
    expect_only_lists "$work/$folder"
    [ "$(find "$work/home" "$work/data" -name smallws 2>/dev/null | wc -l)" = 1 ] ||
      fail "lists were made outside $folder for: $environment"
  done <<EOF
HOME=$work/home|home/.local/share/zephran
HOME=$work/home XDG_DATA_HOME=$work/data|data/zephran
HOME=$work/home XDG_DATA_HOME=data|home/.local/share/zephran
XDG_DATA_HOME=$work/data|data/zephran
EOF
}

# A regular file is the user's own list; a link that leads nowhere, or
# elsewhere, even to a folder, is put back to the installed list.
own_lists_kept() {
  local folder=$work/data/zephran
  mkdir -p "$folder"
  printf 'tae\naet\n' >"$folder/smallws"
  ln -s /nonexistent/4words "$folder/4words"
  ln -s "$folder/smallws" "$folder/5words"
  mkdir "$work/a-folder"
  ln -s "$work/a-folder" "$folder/6wrds"
  run "$one_answer" XDG_DATA_HOME="$work/data"
  expect_finished
  [ "$(answers | tr '\n' ' ')" = "tae aet " ] || fail "the answers are not from the user's own list: $(answers | tr '\n' ' ')"
  [ -f "$folder/smallws" ] && [ ! -L "$folder/smallws" ] && [ "$(cat "$folder/smallws")" = "$(printf 'tae\naet')" ] ||
    fail "the user's own list was changed"
  expect_link_to_installed "$folder/4words"
  expect_link_to_installed "$folder/5words"
  expect_link_to_installed "$folder/6wrds"
  [ -z "$(ls -A "$work/a-folder")" ] || fail "a link was made inside the folder a list linked to"
  expect_only_lists "$folder"
}

# zephran-lists --user and the launcher agree on the folder, whichever
# variables say where it is, and the lists it builds are the ones answered from.
lists_built_by_user() {
  local environment
  while read -r environment; do
    rm -rf "${work:?}/home" "$work/data"
    # shellcheck disable=SC2086  # the environment is words
    printf 'tae\naet\n' | env -i PATH=/usr/bin:/bin $environment "$work/root/bin/zephran-lists" --user - >/dev/null ||
      fail "zephran-lists --user failed for: $environment"
    # shellcheck disable=SC2086
    run "$one_answer" $environment
    expect_finished
    [ "$(answers | tr '\n' ' ')" = "tae aet " ] || fail "not answered from the user's lists for: $environment"
  done <<EOF
HOME=$work/home
HOME=$work/home XDG_DATA_HOME=$work/data
HOME=$work/home XDG_DATA_HOME=data
EOF
}

# A results file left by a run that was cut short is neither an answer to
# an empty entry nor in the way of a search, which makes its own.
stale_results_file() {
  local folder=$work/data/zephran
  mkdir -p "$folder"
  printf 'tea\r\n' >"$folder/$shown_results_file"
  run 'x2\ntea\nx2' XDG_DATA_HOME="$work/data"
  expect_finished
  grep -qF "$shown_no_entry" "$work/out" || fail "an empty entry was not answered as empty"
  grep -A1 -F "$shown_answers_header" "$work/out" | grep -q 'eat' || fail "'tea' was not answered"
  expect_only_lists "$folder"
}

# Two sessions of one user at once, each through the command: they share
# one folder and take turns, so each sees its own answers only.
two_copies() {
  local folder=$work/data/zephran copy
  mkdir -p "$folder"
  awk 'BEGIN { for (i = 0; i < 200000; i++) print (i % 2 ? "cat" : "tea") }' >"$folder/smallws"
  for copy in eat act; do
    (cd "$work/elsewhere" && printf 'x3%s\n%s\n%s\nx2' $copy $copy $copy |
      env -i PATH=/usr/bin:/bin XDG_DATA_HOME="$work/data" "$launcher" >"$work/out-$copy" 2>&1) &
  done
  wait
  expect_own_answers "$work/out-eat" tea
  expect_own_answers "$work/out-act" cat
  expect_only_lists "$folder"
}

# Each of the three answers is word, 100000 times, and nothing else.
expect_own_answers() {
  local out=$1 word=$2 counts
  # The answer's rows taken together: the transcript wraps them at column 80.
  counts=$(awk -F '\t' -v w="$word" -v header="$shown_answers_header" '
        index($0, header) { inside = 1; n = 0; next }
        inside && $0 == "" { print n; inside = 0; next }
        inside { for (i = 1; i <= NF; i++) if ($i != "") n = ($i == w) ? n + 1 : -1e9 }
        END { if (inside) print n }' "$out" | sort -u)
  [ "$counts" = 100000 ] || fail "$out: answers to $word were not its own (word counts per answer: $counts)"
}

# No folder to be had: a message, status 1, and the program never starts.
refusals() {
  local environment message
  printf 'not a folder\n' >"$work/a-file"
  while IFS='|' read -r environment message; do
    # shellcheck disable=SC2086  # the environment column is words
    run "$one_answer" $environment
    [ "$status" = 1 ] || fail "exit status $status for: $environment"
    grep -qF "zephran: $message" "$work/err" || fail "no message '$message' for: $environment"
    [ ! -s "$work/out" ] || fail "the program started for: $environment"
  done <<EOF
LANG=C|HOME is not set
HOME=relative/home|HOME is not set
XDG_DATA_HOME=$work/a-file|cannot create the folder $work/a-file/zephran
HOME=$work/a-file|cannot create the folder $work/a-file/.local/share/zephran
EOF
}

"$case_name"
echo "ok: $case_name"
