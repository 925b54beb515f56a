# Both man pages render without a warning, and the page of zephran-lists
# names every option its --help lists.
#   bash man_pages.sh MAN_DIR ZEPHRAN_LISTS
set -euo pipefail
man_dir=$1
zephran_lists=$2
work=$(mktemp -d /tmp/zephran-man.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for page in zephran.6 zephran-lists.1; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_dir/$page" >"$work/$page.txt" 2>"$work/$page.warnings"
  [ ! -s "$work/$page.warnings" ] || fail "$page: $(cat "$work/$page.warnings")"
  grep -q '^NAME' "$work/$page.txt" || fail "$page rendered without its NAME section"
done

# In the C locale the page's hyphens come out as the ASCII ones --help uses.
LC_ALL=C MANWIDTH=200 man -l "$man_dir/zephran-lists.1" >"$work/lists.txt" 2>/dev/null
for option in $("$zephran_lists" --help | grep -oE '(^| )--?[a-z][a-z-]*' | sort -u); do
  grep -qwF -e "$option" "$work/lists.txt" || fail "zephran-lists.1 does not mention $option"
done
echo "ok: man pages"
