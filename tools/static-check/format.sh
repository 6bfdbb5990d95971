#!/usr/bin/env bash
# The layout check: clang-format, with the root .clang-format, over the C++
# sources (.h, .cpp) of framework/, common/, animation/, agent/ and
# standins/. Prints every place that clang-format would lay out differently;
# exits 1 if there is one, 2 if the check could not run. A table laid out by
# hand keeps its layout between "// clang-format off" and "// clang-format on".
#   format.sh
# CLANG_FORMAT names another clang-format.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
checked_dirs=(framework common animation agent standins)

die() { printf 'format check: %s\n' "$*" >&2; exit 2; }

fmt=${CLANG_FORMAT:-$(command -v clang-format || true)}
[ -n "$fmt" ] && [ -x "$fmt" ] || die "clang-format not found (Debian package clang-format)"
[ -f "$root/.clang-format" ] || die "$root/.clang-format is missing"

cd "$root"
dirs=()
for d in "${checked_dirs[@]}"; do [ -d "$d" ] && dirs+=("$d"); done
mapfile -d '' files < <(find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | LC_ALL=C sort -z)
[ "${#files[@]}" -gt 0 ] || die "no sources under ${checked_dirs[*]}"

# The file named explicitly: a .clang-format further down must not change
# the rules for part of the tree.
rc=0
out=$("$fmt" --style="file:$root/.clang-format" --dry-run -Werror "${files[@]}" 2>&1) || rc=$?
places=$(grep -cE '^[^ ].*:[0-9]+:[0-9]+: (error|warning): code should be clang-formatted' <<<"$out" || true)
if [ "$rc" = 0 ] && [ "$places" = 0 ]; then
    printf 'format check: %d files, laid out as clang-format lays them out\n' "${#files[@]}"
    exit 0
fi
printf '%s\n' "$out"
if [ "$places" = 0 ]; then
    # clang-format failed without saying where the layout differs.
    printf 'format check: clang-format ended with status %d\n' "$rc"
    exit 2
fi
echo
echo "places that differ, per file:"
grep -oE '^[^ ].*:[0-9]+:[0-9]+: (error|warning): code should be clang-formatted' <<<"$out" |
    cut -d: -f1 | sort | uniq -c | sort -rn
printf 'format check: %d places in %d of %d files differ from what clang-format makes\n' \
    "$places" "$(grep -E '^[^ ].*:[0-9]+:[0-9]+: (error|warning): code should be clang-formatted' <<<"$out" | cut -d: -f1 | sort -u | wc -l)" \
    "${#files[@]}"
exit 1
