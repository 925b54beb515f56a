# The Windows zip as a user gets it: what it holds, that the programs need
# only Windows' own DLLs, and that it plays once unzipped.
#   bash package.sh ZIP LISTS_BUILT_UNDER_WINE [LINUX_ZEPHRAN_LISTS]
set -euo pipefail
source "$(dirname "$0")/../support/shown.sh"
# Wine takes the names of files and folders in the locale's encoding; the
# folder below is named in UTF-8, whatever locale the tests start in.
export LC_ALL=C.UTF-8
zip_file=$(realpath "$1")
wine_lists=$2
linux_lists_builder=${3:-}
work=$(mktemp -d /tmp/zephran-zip.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

folder=zephran-1.0-windows-x86_64
lists="${shown_lists[*]}"
wanted=$(for name in zephran.exe zephran-lists.exe $lists README.txt LICENSE.txt COPYRIGHT.txt; do
  echo "$folder/$name"
done | sort)
held=$(cmake -E tar tf "$zip_file" | grep -v '/$' | sort)
[ "$held" = "$wanted" ] || fail "the zip holds:
$held"

# Unzipped into a folder whose name is outside every ANSI code page.
mkdir "$work/日本"
cd "$work/日本"
cmake -E tar xf "$zip_file"
cd "$folder"

for text in README.txt LICENSE.txt COPYRIGHT.txt; do
  [ "$(tr -cd '\n' <"$text" | wc -c)" = "$(grep -c $'\r$' "$text")" ] || fail "$text has line ends without CR"
done

# The README is the one for Windows users: nothing in it is a Linux
# command, a Linux path or a file of the source folder.
linux_words='apt-get|dpkg|sudo|bash|scripts/|zcat|/usr/|~/|\$HOME|XDG_|\.local/share|build/|build-windows|\.deb\b|tmux'
if grep -nE "$linux_words" README.txt; then fail "README.txt speaks of Linux"; fi
for wanted in "double-click zephran.exe" "zephran-lists --output" "$shown_close_window"; do
  grep -qF "$wanted" README.txt || fail "README.txt does not say: $wanted"
done
# Every message the program shows on its screens, as the user reads it.
for wanted in "$shown_no_entry" "$shown_no_match" "${shown_list_unreadable/<list>/6wrds}" "$shown_results_not_made" \
  "$shown_results_no_turn" "$shown_results_cut_short" "$shown_results_unreadable" "$shown_completed"; do
  grep -qF -- "$wanted" README.txt || fail "README.txt does not say: $wanted"
done

# Only DLLs that come with Windows: the C and C++ runtimes are linked in.
for program in zephran.exe zephran-lists.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\tDLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
  for dll in $imports; do
    case $dll in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll) ;;
      *) fail "$program needs $dll" ;;
    esac
  done
done

# zephran-lists.exe built the same lists as the Linux builder does.
if [ -n "$linux_lists_builder" ]; then
  mkdir "$work/linux"
  "$linux_lists_builder" --output "$work/linux" /usr/share/dict/american-english >/dev/null
  for name in $lists; do
    cmp -s "$work/linux/$name" "$name" || fail "$name differs from the Linux builder's"
    cmp -s "$wine_lists/$name" "$name" || fail "$name differs from the build's"
  done
fi

# Started where no list is, zephran.exe tells a Windows user what to do.
mkdir "$work/empty"
status=0
advice=$(cd "$work/empty" && wine "$work/日本/$folder/zephran.exe" 2>&1 </dev/null) || status=$?
[ $status = 1 ] || fail "started without lists: status $status"
for wanted in "no word list found in" "extract the whole zip" "zephran.exe in the extracted folder" \
  "zephran-lists.exe"; do
  grep -qF "$wanted" <<<"$advice" || fail "started without lists, it does not say: $wanted
$advice"
done
if grep -nE "$linux_words" <<<"$advice"; then fail "started without lists, it speaks of Linux"; fi

# Played from the unzipped folder, through pipes: two entries, then exit.
transcript=$(printf 'x2tea\n\nx2' | wine ./zephran.exe 2>&1)
grep -q '^ate	eat	eta	tea	$' <<<"$transcript" || fail "no answers for tea:
$transcript"
grep -qxF "$shown_no_entry" <<<"$transcript" || fail "no message for the empty entry"
grep -q "$shown_thanks" <<<"$transcript" || fail "no closing notice"
[ ! -e "$shown_results_file" ] || fail "the results file was left behind"
if grep -q $'\r' <<<"$transcript"; then fail "the transcript has CR bytes the program did not write"; fi
echo "ok: the zip"
