# ./dev.sh test --wine 10: the second witness, Debian 13's Wine 10, seen from
# the host. The suite's Wine entries (label "wine") run a second time under
# another Wine release, so that an expectation that only one release meets
# shows itself. That Wine lives in a Debian 13 root made with mmdebstrap from
# the mirror this machine's apt uses, kept outside build/ (rm -rf build keeps
# it), and made again when its package list changes.
#
# As root, the root is made with root's rights and entered in a mount and
# process namespace of its own. As any other user, it is made in mmdebstrap's
# unshare mode (a user namespace, with the user's sub-uids from /etc/subuid),
# its files then given to the user, and entered in a user namespace where the
# user is root: whatever runs inside writes files of the user's, and the user
# can remove the root again. Either way the checkout (and the build, where
# KESTREL_BUILD puts it elsewhere) is bound in at its own absolute path, since
# the test lists hold absolute paths, and /tmp is shared so that the root's
# Xvfb and the host's pick different displays. Ending the namespaces' first
# process ends every process inside; no bind mount reaches the host.
witness_cache=${KESTREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel}
witness_root=$witness_cache/trixie-wine10
# Wine and its display, ctest, and what the Wine entries run beside Wine:
# the signing test's openssl, osslsigncode, SoftHSM token and python3.
witness_packages=(wine wine64 xvfb x11-utils cmake procps
                  openssl osslsigncode softhsm2 libengine-pkcs11-openssl python3)

# Whether this user can enter the root: root can; anyone else needs user
# namespaces.
check_witness_rights() {
  [ "$(id -u)" -ne 0 ] || return 0
  local out
  if ! out=$(unshare --user --map-root-user true 2>&1); then
    log "the Wine 10 run needs user namespaces, which this machine does not allow (${out##*: }); as root it needs none"
    return 1
  fi
}

# Whether this user can make the root: root can; mmdebstrap's unshare mode
# needs sub-uids and sub-gids of the user's, and uidmap's helpers.
check_making_rights() {
  [ "$(id -u)" -ne 0 ] || return 0
  local who="^($(id -un)|$(id -u)):"
  if ! grep -qE "$who" /etc/subuid 2>/dev/null || ! grep -qE "$who" /etc/subgid 2>/dev/null ||
     ! command -v newuidmap >/dev/null; then
    log "making the Wine 10 root as $(id -un) needs sub-uids and sub-gids in /etc/subuid and /etc/subgid (usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $(id -un)) and uidmap"
    return 1
  fi
}

witness_list() {  # what the root is made of: its stamp
  local archs=amd64 packages=("${witness_packages[@]}")
  if [ "$can32" = 1 ]; then archs=amd64,i386 packages+=(wine32:i386); fi
  printf '%s\n' trixie "$archs" "${packages[@]}"
}

# Debian 13's sources on the mirrors this machine's apt uses: its main
# archive and its security archive, as apt itself reads them.
witness_sources() {
  local uri suite main='' security=''
  while read -r uri suite; do
    case $suite in
      *-security) security=${security:-$uri} ;;
      *-*) ;;
      *) main=${main:-$uri} ;;
    esac
  done < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' 2>/dev/null | sort -u)
  if [ -n "$main" ]; then
    printf 'deb %s trixie main\ndeb %s trixie-updates main\n' "$main" "$main"
  fi
  if [ -n "$security" ]; then printf 'deb %s trixie-security main\n' "$security"; fi
}

# A root can be removed, and made again, only if nothing is mounted inside
# it (a bind mount left behind would let rm reach what it holds) and, made
# without root's rights, if every file in it is the user's.
check_removable() {  # folder
  local mounted stranger
  mounted=$(findmnt -rn -o TARGET | grep -F "$1/" | head -n 1 || true)
  if [ -n "$mounted" ]; then
    log "$1 has ${mounted} mounted inside: it cannot be removed safely"
    return 1
  fi
  if [ "$(id -u)" -ne 0 ]; then
    stranger=$(find "$1" -not -user "$(id -u)" -print -quit 2>&1 || true)
    if [ -n "$stranger" ]; then
      log "$1 holds files that are not $(id -un)'s ($stranger): it could not be removed again"
      return 1
    fi
  fi
}

remove_root() {  # folder
  [ -e "$1" ] || return 0
  check_removable "$1"
  # Made without root's rights, its folders are the user's, some read-only.
  [ "$(id -u)" -eq 0 ] || chmod -R u+w "$1"
  rm -rf "$1"
}

make_witness_root() {
  local list stamp=$witness_root/.kestrel-packages
  list=$(witness_list)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$list" ]; then return 0; fi
  local archs packages mode=root sources mirror
  archs=$(sed -n 2p <<<"$list")
  packages=$(tail -n +3 <<<"$list" | paste -sd, -)
  [ "$(id -u)" -eq 0 ] || mode=unshare
  check_making_rights
  if [ -e "$witness_root" ]; then
    log "making the Wine 10 root again: its package list changed"
    remove_root "$witness_root"
  fi
  log "making the Wine 10 root (Debian 13, once, $mode mode): ${witness_root/#"$HOME"/\~}"
  mkdir -p "$witness_cache"
  # Debian 13's lines for this machine's mirrors, on standard input; with
  # none found, mmdebstrap's own default.
  sources=$(witness_sources)
  mirror=()
  [ -z "$sources" ] || mirror=(-)
  # Made beside its place and moved there when whole: a killed make leaves
  # no root that looks ready.
  remove_root "$witness_root.new"
  if ! mmdebstrap --mode="$mode" --variant=apt --architectures="$archs" --include="$packages" \
      --quiet trixie "$witness_root.new" "${mirror[@]}" <<<"$sources" >"$witness_cache/mmdebstrap.log" 2>&1; then
    log "the Wine 10 root could not be made: mmdebstrap failed ($(tail -n 1 "$witness_cache/mmdebstrap.log"))"
    return 1
  fi
  # Its files belong to the user's sub-uids; inside a namespace where the
  # user is root and the sub-uids follow, they are given to the user.
  if [ "$mode" = unshare ]; then unshare --map-auto --map-root-user chown -hR 0:0 "$witness_root.new"; fi
  check_removable "$witness_root.new"
  printf '%s\n' "$list" >"$witness_root.new/.kestrel-packages"
  mv "$witness_root.new" "$witness_root"
}

# What the root holds: Debian 13's updates change it while its list stays.
witness_versions() {
  local wine_version
  wine_version=$(dpkg-query --admindir="$witness_root/var/lib/dpkg" -W -f='${Version}' wine 2>/dev/null)
  echo "Wine ${wine_version:-?}, Debian $(cat "$witness_root/etc/debian_version"), made $(date -u -r "$witness_root/.kestrel-packages" +%F)"
}

# Runs a command inside the root, in namespaces of its own, in place of the
# calling shell (a subshell of ours): ending it ends everything inside.
in_witness_root() {  # command...
  local binds=("$root") user=()
  case $build/ in "$root"/*) ;; *) binds+=("$build") ;; esac
  [ "$(id -u)" -eq 0 ] || user=(--map-root-user)
  exec unshare "${user[@]}" --mount --pid --fork --kill-child -- bash -c '
    set -e
    r=$1; shift
    mount --make-rprivate /
    mount -t proc proc "$r/proc"
    mount --rbind /dev "$r/dev"
    mount --rbind /sys "$r/sys"
    mount --bind /tmp "$r/tmp"
    while [ "$1" != -- ]; do mkdir -p "$r$1"; mount --bind "$1" "$r$1"; shift; done
    shift
    exec /usr/sbin/chroot "$r" "$@"' witness "$witness_root" "${binds[@]}" -- \
    env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root LANG=C.UTF-8 \
        KESTREL_BUILD="$build" "$@"
}

# unshare passes no signal on to its child: only a kill ends it, and with it
# every process in its namespaces.
witness_pid=
stop_witness() {
  [ -n "$witness_pid" ] || return 0
  kill -KILL "$witness_pid" 2>/dev/null || true
  wait "$witness_pid" 2>/dev/null || true
}

# The root, the Wine loader that each tree names, then the run inside.
run_witness() {  # repeat trees...
  local repeat=$1 name loader
  shift
  check_witness_rights
  make_witness_root
  for name in "$@"; do
    loader=$(loader_of "$name")
    if [ -z "$loader" ] || [ ! -x "$witness_root$loader" ]; then
      log "the Wine 10 root has no ${loader:-Wine loader}, the one build/$name names: it cannot run the tests"
      return 1
    fi
  done
  log "second witness: $(witness_versions), in ${witness_root/#"$HOME"/\~}"
  session_stops+=(stop_witness)
  # In the background, so that an interrupt reaches the clean-up at once.
  in_witness_root bash "$root/tools/dev/witness-run.sh" "$lanes" "$repeat" "$*" "${ctest_args[@]}" &
  witness_pid=$!
  local rc=0
  wait "$witness_pid" || rc=$?
  witness_pid=
  return "$rc"
}
