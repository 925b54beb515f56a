# The results file's calls alone (a lookup on nine empty lists) and one
# lookup in 5words, each timed by bench/results_timing.cpp built against
# this tree and against another source tree (an older build of the
# program), the two run in turns, 5 rounds; as the user running it and, if
# given, as another user too.
#   bash bench/results_pair.sh BUILD LISTS [OTHER_SOURCE [USER]]
# LISTS holds insane/ and empty/ as bench/run makes them. Prints each
# round's medians and the paired ratios (this tree over the other).
set -euo pipefail
build=$1
lists=$2
other=${3:-}
user=${4:-}
work=$(mktemp -d /tmp/zephran-results-pair.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The lists copied to a folder of the user's own, where the results file is made.
for set in insane empty; do
  mkdir -p "$work/$set"
  cp "$lists/$set/"* "$work/$set/"
done
chmod -R a+rwX "$work"

binaries=("$build/bench/results_timing")
if [ -n "$other" ]; then
  # The same timing program against the other tree, built beside it.
  mkdir -p "$work/other-build"
  cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(results_pair CXX)
add_subdirectory($other tree)
add_executable(results_timing $PWD/bench/results_timing.cpp)
target_link_libraries(results_timing PRIVATE zephran_lookup)
target_include_directories(results_timing PRIVATE $other/tests)
target_compile_features(results_timing PRIVATE cxx_std_20)
CMAKE
  cmake -S "$work" -B "$work/other-build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEPHRAN_TESTS=OFF >/dev/null
  cmake --build "$work/other-build" --target results_timing -j 6 >"$work/other-build.log" 2>&1 ||
    { cat "$work/other-build.log" >&2; exit 1; }
  binaries+=("$work/other-build/results_timing")
fi

time_one() {  # binary set word lookups [user]
  local run=("$1" "$work/$2" "$3" "$4")
  if [ -n "${5:-}" ]; then
    runuser -u "$5" -- "${run[@]}" 2>&1 >/dev/null
  else
    "${run[@]}" 2>&1 >/dev/null
  fi
}

pair() {  # label set word lookups [user]
  local ratios=()
  printf '  %-34s' "$1"
  for _ in 1 2 3 4 5; do
    local ours theirs
    ours=$(time_one "${binaries[0]}" "$2" "$3" "$4" "${5:-}")
    if [ ${#binaries[@]} -gt 1 ]; then
      theirs=$(time_one "${binaries[1]}" "$2" "$3" "$4" "${5:-}")
      ratios+=("$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')")
      printf ' %s/%s' "$ours" "$theirs"
    else
      printf ' %s' "$ours"
    fi
  done
  [ ${#ratios[@]} -eq 0 ] || printf '  ratios %s' "$(tr '\n' ' ' < <(printf '%s\n' "${ratios[@]}" | sort -n))"
  echo
}

for who in "" ${user:+"$user"}; do
  echo "As ${who:-$(id -un)} (microseconds a lookup, medians of 9 batches; this tree${other:+/the other}):"
  pair "the results file's calls alone" empty ltsae 2000 "$who"
  pair "one 5words lookup (ltsae)" insane ltsae 200 "$who"
done
