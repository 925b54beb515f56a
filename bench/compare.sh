#!/usr/bin/env bash
# Whole process against whole process, on wamerican-insane: ZEPHRAN
# answering five entries through its piped mode, the same five queries with
# an and with wordplay, and one read pass over each selected list (wc -l).
# Then the start to the title screen, and the peak memory on the synthetic
# 99 MB list against the smallest list. Prints medians and ratios.
#   bash bench/compare.sh [BUILD_DIR]    (default build-bench, which bench/run prepares)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-bench}")
zephran=$build/src/screens/zephran
probe=$build/bench/zephran-probe
lists=$build/bench/lists
dictionary=/usr/share/dict/american-english-insane
an=/usr/games/an
wordplay=/usr/games/wordplay
for needed in "$zephran" "$probe" "$lists/insane/bigwords" "$lists/synthetic/words" "$an" "$wordplay"; do
  [ -e "$needed" ] || { echo "compare: $needed is missing; run bash bench/run" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One entry for smallws, 5words, 6wrds, 10wrds and bigwords.
words=(eta ltsae listne elbmarcsnu noitavresnoc)
lists_read=(smallws 5words 6wrds 10wrds bigwords)
# Five entries of 11 and 12 letters, all read from bigwords.
long_words=(noitavresnoc lanoitaercer lacitebahpla redlohesuoh msilanretap)

# Keys in piped mode: any key at the title, the count, one line per entry,
# any key at the completion screen, 2 to leave.
batch() {
  printf 'x%d' $#
  printf '%s\n' "$@"
  printf 'x2'
}
batch "${words[@]}" >"$work/batch"
batch "${long_words[@]}" >"$work/batch-long"
for word in "${words[@]}"; do batch "$word" >"$work/batch-$word"; done

cd "$lists/insane"
# hyperfine -N runs each command without a shell; ZEPHRAN needs its input
# redirected, so zephran-probe runs it the same way (fork, exec, wait), with
# stdin from the batch.
quiet=(--style none --warmup 3)
# Its warnings about outliers and short runs go to a log, shown if it fails.
hyperfine() { command hyperfine "$@" 2>>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; return 1; }; }
floor_runs=()
an_runs=()
wordplay_runs=()
for i in "${!words[@]}"; do
  word=${words[$i]}
  floor_runs+=(-n "wc $word" "wc -l ${lists_read[$i]}")
  an_runs+=(-n "an $word" "$an -l 1 -d $dictionary $word")
  wordplay_runs+=(-n "wordplay $word" "$wordplay $word -d1 -s -i -f $dictionary")
done
echo "Timing ZEPHRAN and wc -l..."
{
  echo "command,mean,stddev,median"
  echo "zephran batch,,,$("$probe" time 200 "$work/batch" "$zephran" | awk '{ print $1 / 1000 }')"
  for word in "${words[@]}"; do
    echo "zephran $word,,,$("$probe" time 200 "$work/batch-$word" "$zephran" | awk '{ print $1 / 1000 }')"
  done
} >"$work/zephran.csv"
hyperfine "${quiet[@]}" -N --export-csv "$work/floor.csv" "${floor_runs[@]}"
# The batch of long entries against one wc -l over the five lists it reads,
# both timed by zephran-probe (fork, exec, wait), in turns.
for turn in 1 2 3; do
  echo "zephran long batch $turn,$("$probe" time 200 "$work/batch-long" "$zephran")"
  echo "wc five bigwords $turn,$("$probe" time 200 /dev/null /usr/bin/wc -l bigwords bigwords bigwords bigwords bigwords)"
done >"$work/long.csv"
echo "Timing an and wordplay (about a minute)..."
hyperfine "${quiet[@]}" -N --runs 10 --export-csv "$work/an.csv" "${an_runs[@]}"
hyperfine "${quiet[@]}" -N --runs 10 --export-csv "$work/wordplay.csv" "${wordplay_runs[@]}"
# With stdin at its end the program draws the title screen, meets the end
# of input at its first key and ends: the whole run bounds the title.
hyperfine "${quiet[@]}" -N --export-csv "$work/title.csv" -n "zephran title" "$zephran"

echo
echo "Whole processes on $dictionary (medians, ms):"
cat "$work"/{zephran,floor,an,wordplay,title}.csv | awk -F, -v words="${words[*]}" -v lists="${lists_read[*]}" '
  $1 != "command" { median[$1] = $4 * 1000 }
  END {
    count = split(words, word, " ")
    split(lists, list, " ")
    printf "  %-13s %-9s %8s %8s %8s %9s %11s %11s %10s\n", "entry", "list", "zephran", "wc -l", "an", "wordplay",
           "an/zephran", "wordplay/z", "zephran/wc"
    for (i = 1; i <= count; ++i) {
      w = word[i]; z = median["zephran " w]; f = median["wc " w]; a = median["an " w]; p = median["wordplay " w]
      printf "  %-13s %-9s %8.2f %8.2f %8.1f %9.1f %10.0fx %10.0fx %9.2fx\n", w, list[i], z, f, a, p, a / z, p / z, z / f
      floors += f; ans += a; plays += p
    }
    z = median["zephran batch"]
    printf "  %-23s %8.2f %8.2f %8.1f %9.1f %10.0fx %10.0fx %9.2fx\n", "batch of five", z, floors, ans, plays,
           ans / z, plays / z, z / floors
    printf "\n  Start to the title screen (whole run with stdin at its end): %.2f ms (target 5 ms)\n", median["zephran title"]
  }'
awk -F, '
  /^zephran/ { z[++zs] = $2 } /^wc/ { w[++ws] = $2 }
  END {
    printf "\n  Batch of five 11- and 12-letter entries against one wc -l over the five lists (ms, three turns):\n"
    for (i = 1; i <= zs; ++i) printf "    zephran %6.2f   wc -l %6.2f   %5.2fx\n", z[i], w[i], z[i] / w[i]
  }' "$work/long.csv"
echo "  First output byte and end, $zephran with stdin at its end, 200 runs:"
"$probe" first-output 200 "$zephran" | sed 's/^/    /'

# Peak resident set of the whole program, one entry each: a 5-letter entry
# reads the 99 MB synthetic list, a 3-letter one the 10 KB smallws.
# The same run varies by about 250 KiB from run to run here, so each
# figure is the median of 9 runs.
peak() {
  local folder=$1 input=$2
  for _ in $(seq 9); do
    (cd "$folder" && "$probe" peak-rss "$input" "$zephran")
  done | sort -n | sed -n 5p
}
large=$(peak "$lists/synthetic" "$work/batch-ltsae")
small=$(peak "$lists/insane" "$work/batch-eta")
echo
awk -v large="$large" -v small="$small" -v big="$(du -b "$lists/synthetic/5words" | cut -f1)" \
  -v little="$(du -b "$lists/insane/smallws" | cut -f1)" 'BEGIN {
  printf "Peak resident set, whole program, one entry:\n"
  printf "  %-34s %8d KiB\n", "synthetic list (" int(big / 1e6) " MB)", large
  printf "  %-34s %8d KiB\n", "smallws (" int(little / 1e3) " KB)", small
  printf "  difference %+.1f%% (target within 10%%)\n", (large - small) * 100 / small
}'
