# ./dev.sh release: the shipped folder and its symbols as a vendor ships
# them, in build/release/:
#   kestrel-helpers.zip          build/dist, its programs signed when a key is
#                                given (tools/release/sign.sh says how)
#   kestrel-helpers-symbols.zip  build/symbols, the programs' debug information
#   SHA256SUMS                   of both
# Before it zips, it builds the two programs a second time from a copy of the
# sources at another path, and stops unless every program and symbols file
# is the same, byte for byte. Both zips come out the same from every run on
# the same sources: sorted entries, the source's time, no owner.

# The files of the checkout as they are now, committed or not (but not
# those git ignores), copied to folder.
copy_sources() {  # folder
  mkdir -p "$1"
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
       while IFS= read -r -d '' f; do [ ! -e "$f" ] || printf '%s\0' "$f"; done |
       tar --null -T - -cf -) | tar -xf - -C "$1"
  else
    tar -C "$root" --exclude=./build --exclude=./out --exclude=./.git -cf - . | tar -xf - -C "$1"
  fi
}

# The two programs built again in a copy of the sources at another path, a
# little later, with the time that the first build took from the source (as
# `git archive` writes it into the copy); every file they ship must match.
check_rebuild() {  # epoch
  local copy started name rc=0
  copy=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-rebuild.XXXXXX")
  started=$(date +%s)
  copy_sources "$copy/src"
  printf '%s\n' "$1" >"$copy/src/cmake/source-date-epoch"
  if ! configure "$copy/build" "$copy/src" -DCMAKE_TOOLCHAIN_FILE="$copy/src/cmake/mingw-i686.cmake" ||
     ! cmake --build "$copy/build" -j"$(nproc)" --target dist >"$copy/build.log" 2>&1; then
    tail -n 20 "$copy/build.log" >&2
    log "the second build failed (in $copy)"
    return 1
  fi
  for name in QuillonAnimations.exe KestrelServ.exe; do
    cmp "$build/dist/$name" "$copy/build/dist/$name" || rc=1
    cmp "$build/symbols/$name.debug" "$copy/build/symbols/$name.debug" || rc=1
  done
  if [ "$rc" != 0 ]; then
    log "not reproducible: the build in $copy differs from build/ (kept for a look)"
    return 1
  fi
  log "rebuilt at another path in $(( $(date +%s) - started )) s: the same programs and symbols, byte for byte"
  rm -rf "$copy"
}

cmd_release() {
  cmd_setup
  configure_shipped
  cmake --build "$build" -j"$(nproc)" --target dist
  local epoch release=$build/release stage name
  epoch=$(sed -n 's/^KESTREL_SOURCE_DATE:INTERNAL=//p' "$build/CMakeCache.txt")
  if [ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    log "the checkout has changes that are not committed: this release is of no commit"
  fi
  check_rebuild "$epoch"
  stage=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-release.XXXXXX")
  cp -a "$build/dist" "$stage/dist"
  if bash "$root/tools/release/sign.sh" --configured; then
    for name in QuillonAnimations.exe KestrelServ.exe; do
      bash "$root/tools/release/sign.sh" "$build/dist/$name" "$stage/dist/$name"
    done
    log "both programs signed (SHA-256)"
  else
    log "the release is unsigned: no key given (KESTREL_SIGN_PFX or KESTREL_SIGN_PKCS11_MODULE, see docs/release.md)"
  fi
  rm -rf "$release"
  mkdir -p "$release"
  python3 "$root/tools/release/pack.py" "$release/kestrel-helpers.zip" "$stage/dist" "$epoch"
  python3 "$root/tools/release/pack.py" "$release/kestrel-helpers-symbols.zip" "$build/symbols" "$epoch"
  rm -rf "$stage"
  (cd "$release" && LC_ALL=C sha256sum kestrel-helpers.zip kestrel-helpers-symbols.zip >SHA256SUMS)
  log "release in ${release#"$root"/}/:"
  (cd "$release" && ls -l kestrel-helpers.zip kestrel-helpers-symbols.zip && cat SHA256SUMS) >&2
}
