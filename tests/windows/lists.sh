# zephran-lists.exe under Wine: a dictionary that is not text is refused,
# a list that cannot be replaced puts back those replaced before it, and
# standard input is read as bytes, as the Linux builder reads it.
#   bash lists.sh ZEPHRAN_LISTS_EXE FILE_HOLDER_EXE WINE_PREFIX [LINUX_ZEPHRAN_LISTS]
set -uo pipefail
lists_exe=$1
file_holder=$2
export WINEPREFIX=$3 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
linux_lists=${4:-}
work=$(mktemp -d /tmp/zephran-lists-win.XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cd "$work"
names="smallws 4words 5words 6wrds 7wrds 8wrds 9wrds 10wrds bigwords"

mkdir target
printf 'tea\neat\nplaster\nstapler\n' >words.txt
wine "$lists_exe" --output target words.txt >/dev/null 2>&1 || fail "the first lists were not built"
cp -r target old

expect_old_lists() {
  for name in $names; do cmp -s "old/$name" "target/$name" || fail "$1: $name was replaced"; done
  [ -z "$(ls -A target | grep '^\.')" ] || fail "$1: temporary files were left: $(ls -A target)"
}

# Refused, with a message naming the file and why; no list touched.
printf 'tea\neat\n' | gzip >words.gz
cp "$lists_exe" program.exe
for row in "words.gz:compressed (gzip)" "program.exe:zero byte"; do
  file=${row%%:*}
  why=${row#*:}
  message=$(wine "$lists_exe" --output target "$file" 2>&1)
  status=$?
  [ $status = 1 ] || fail "$file: status $status"
  grep -qF "'$file': it is not a text file" <<<"$message" || fail "$file: no reason given: $message"
  grep -qF "$why" <<<"$message" || fail "$file: not said why: $message"
  expect_old_lists "$file"
done

# bigwords, the last list replaced, held open by another program: Windows
# will not replace it. Held without sharing its deletion, no second name is
# made for it either; held sharing it, the eight lists put in place before
# it go back to the old ones. Nothing is left behind either way.
printf 'tea\neat\nplaster\nstapler\nespalier\nsurpassing\n' >more.txt
for mode in shares-nothing shares-deletion; do
  rm -f holding release
  wine "$file_holder" target/bigwords $mode &
  holder=$!
  for _ in $(seq 500); do [ -e holding ] && break; sleep 0.01; done
  [ -e holding ] || fail "$mode: the list was not held open"
  message=$(wine "$lists_exe" --output target more.txt 2>&1)
  status=$?
  touch release
  wait $holder
  [ $status = 1 ] || fail "$mode: status $status: $message"
  grep -qF "cannot replace 'target/bigwords'" <<<"$message" || fail "$mode: $message"
  expect_old_lists "a list held open ($mode)"
done
rm -f holding release

# Standard input as bytes: CR LF line ends, and a Ctrl-Z that a text-mode
# read would take for the end.
if [ -x "$linux_lists" ]; then
  printf 'tea\r\neat\r\n\032zz\r\nplaster\r\n' >stdin.txt
  mkdir from-stdin linux
  wine "$lists_exe" --output from-stdin - <stdin.txt >/dev/null 2>&1 || fail "standard input was not read"
  "$linux_lists" --output linux - <stdin.txt >/dev/null 2>&1 || fail "the Linux builder failed"
  for name in $names; do cmp -s "linux/$name" "from-stdin/$name" || fail "$name from standard input differs"; done
  grep -qx plaster from-stdin/7wrds || fail "the lines after the Ctrl-Z were lost"
fi
echo "ok: zephran-lists.exe"
