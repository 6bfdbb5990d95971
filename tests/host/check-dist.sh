#!/usr/bin/env bash
# The shipped folder holds exactly the two programs and the skin, and the
# programs bind as they must (check-pe.sh).
#   check-dist.sh OBJDUMP DISTDIR SKINDIR
set -u
objdump=$1
dist=$2
skin=$3
here=$(cd "$(dirname "$0")" && pwd)

expected=$( { printf '%s\n' QuillonAnimations.exe KestrelServ.exe; (cd "$skin" && find . -type f | sed 's|^\./|img/|'); } | sort)
actual=$(cd "$dist" 2>/dev/null && find . -type f | sed 's|^\./||' | sort)
if [ "$actual" != "$expected" ]; then
  echo "FAIL $dist does not hold exactly what ships:"
  diff <(echo "$expected") <(echo "$actual") | sed -n 's/^</  missing: /p; s/^>/  extra: /p'
  exit 1
fi
echo "$(echo "$actual" | wc -l) files, as shipped"
exec bash "$here/check-pe.sh" "$objdump" "$dist"
