# A break in the middle of the longest work the program does: a search over
# a sparse word list of gigabytes without a line end, the listing of a
# million answers (on a terminal that reads, and on one that has stopped
# reading), and the wait for another copy's turn in the folder. The program ends by the signal at once, removes its
# results file and gives the terminal back; the time from the break to its
# end is printed.
#   bash breaks.sh ZEPHRAN ZEPHRAN_LISTS CASE
source "$(dirname "$0")/lib.sh"
case_name=$3

# Starts the program in the pane through sh, which leaves its process id in
# .pid, and takes it to the first entry of a batch of one.
start_program() {
  keys "sh -c 'echo \$\$ > .pid; exec \"\$0\"' $zephran" Enter
  wait_for "$shown_title"
  pid=$(cat "$work/.pid")
  keys x 1
  wait_for 'number 1: '
}

running() { [ -e "/proc/$pid" ] && [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ]; }

# Waits until the search has made its results file and is still at work.
wait_for_results_file() {
  local deadline=$((SECONDS + 10))
  until [ -e "$work/$shown_results_file" ]; do
    [ $SECONDS -lt $deadline ] || fail "the search made no results file"
    sleep 0.01
  done
  sleep "${1:-0.3}"
  running || fail "the program ended before the break"
}

# Waits for the end of the program for at most $1 ms from the moment
# $start (in ns); prints the time to the end, or fails to return when the
# program outlives it.
ends_within() {
  local now
  while running; do
    now=$(date +%s%N)
    [ $((now - start)) -lt $(($1 * 1000000)) ] || return 1
    sleep 0.002
  done
  now=$(date +%s%N)
  echo "$case_name: from the break to the end: $(((now - start) / 1000000)) ms"
}

# Sends the break (tmux's command, as given) and waits for the end; a
# program that outlives 10 s ignored it.
break_and_time() {
  start=$(date +%s%N)
  t "$@"
  ends_within 10000 || fail "the program still runs 10 s after the break"
}

# Every list is empty but bigwords, 4 GiB of zero bytes with no line end.
sparse_lists() {
  local name
  for name in "${shown_lists[@]:0:8}"; do : >"$work/$name"; done
  truncate -s 4G "$work/bigwords"
}

search_over_sparse_list() {
  sparse_lists
  start_pane
  start_program
  keys abcdefghijkl Enter
  wait_for_results_file
  break_and_time send-keys -t e2e C-c
  expect_no_results_file
  [ "$(exit_status)" = 130 ] || fail "not ended by SIGINT"
  expect_terminal_restored
}

# The window closed in the middle of the same search: SIGHUP.
terminal_gone_in_search() {
  sparse_lists
  start_pane
  start_program
  keys abcdefghijkl Enter
  wait_for_results_file
  break_and_time kill-server
  expect_no_results_file
}

# A million answers being listed: the program is at work on them.
start_listing_million_answers() {
  build_word_lists <(printf 'tea\n')
  awk 'BEGIN { for (i = 0; i < 1000000; i++) print "tea" }' >"$work/smallws"
  start_pane
  start_program
  keys eat Enter
  wait_for 'tea     tea'
}

listing_million_answers() {
  start_listing_million_answers
  running || fail "the listing ended before the break"
  # The turn and the name end with the search; the listing reads the file
  # through its own descriptor.
  [ -e "$work/$shown_results_file" ] && fail "the results file kept its name past the search"
  break_and_time send-keys -t e2e C-c
  expect_no_results_file
  [ "$(exit_status)" = 130 ] || fail "not ended by SIGINT"
  expect_terminal_restored
}

# Another copy holds the folder's turn: the entry waits for it, making no
# file, and a break ends the wait at once.
waiting_for_turn() {
  build_word_lists <(printf 'tea\neat\n')
  start_pane
  # Another copy's results file, held as a copy holds it while its turn lasts.
  printf 'theirs\r\n' >"$work/$shown_results_file"
  local turn
  exec {turn}<"$work/$shown_results_file"
  flock "$turn"
  start_program
  keys eat Enter
  sleep 0.5
  running || fail "the program did not wait for its turn"
  screen | grep -qF "$shown_answers_header" && fail "the search did not wait for its turn"
  break_and_time send-keys -t e2e C-c
  exec {turn}<&-
  [ "$(cat "$work/$shown_results_file")" = "$(printf 'theirs\r')" ] || fail "the other copy's results file was changed"
  [ "$(exit_status)" = 130 ] || fail "not ended by SIGINT"
  expect_terminal_restored
}

# A terminal that stops reading (a frozen window, a stalled link) while a
# long listing is written: the tmux server is stopped, so the program waits
# in a write. SIGTERM still ends it within a second, its results file gone.
stalled_terminal_sigterm() {
  start_listing_million_answers
  local server ended=yes
  server=$(t display -p '#{pid}')
  kill -STOP "$server"
  sleep 0.5
  start=$(date +%s%N)
  kill -TERM "$pid"
  ends_within 1000 || ended=no
  kill -CONT "$server"  # before anything asks tmux again
  [ $ended = yes ] || fail "the program still runs 1 s after SIGTERM on a terminal that does not read"
  expect_no_results_file
}

"$case_name"
echo "ok: $case_name"
