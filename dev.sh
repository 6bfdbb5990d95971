#!/usr/bin/env bash
# ./dev.sh setup | build | test | demo | release | art
#   setup  install what the build and the tests need (Debian 12, as root)
#   build  configure and build: build/dist (what ships), build/bin (32-bit, with the
#          stand-ins), build/x64 (64-bit tests), build/x86 (32-bit tests); all
#          four on every machine (compiling needs no 32-bit kernel)
#   test   setup, build, then every test in private Wine sessions (prefix and Xvfb
#          display): the 64-bit tree always, the 32-bit tree where the kernel
#          can start it (elsewhere it is built, and its run skipped).
#          --repeat N runs all of it N times in a row and stops at the first
#          red run; --load keeps every core busy meanwhile.
#   test [--repeat N] [--load] [--] CTEST-ARGS...  a subset: ctest's own
#          selection (e.g. -R agent_e2e, -E soak, -L sources) in every tree;
#          builds only what the selected tests need, runs them in the lanes,
#          and starts Wine only if one of them runs under it
#   test --wine 10 [--repeat N] [--load] [CTEST-ARGS...]  the Wine entries
#          (label "wine") again under the second witness, Debian 13's Wine 10,
#          in a root made once with mmdebstrap and kept in ~/.cache/kestrel
#          (KESTREL_CACHE), with lanes and prefixes of its own (build/wine10).
#          Needs root (or sudo). CI runs it after the plain run.
#   demo   setup, build, then a backup and a restore driven by the simulator
#          on a compositing desktop; screenshots and animated GIFs go to
#          out/demo/. It films the shipped 32-bit build (build/bin) where the
#          kernel can start it, the 64-bit test build elsewhere.
#   release  the shipped folder zipped with its checksums and the symbols zipped
#          apart, in build/release/, after a second build at another path
#          gave the same bytes; both programs signed when a key is given
#          (docs/release.md), and a line saying the release is unsigned when not
#   art    regenerate the skin pictures and icons (animation/img, *.ico) and out/art/
#   run    CMD...  run a command inside the private Wine session (e.g. ctest -R agent)
# KESTREL_BUILD=dir puts the build (and its Wine prefix) somewhere other than build/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${KESTREL_BUILD:-$root/build}
x64_build=$build/x64
x86_build=$build/x86
host_build=$build/host

log() { printf '== %s\n' "$*" >&2; }

# Debian packages: the MinGW-w64 cross compilers (posix threads) for the
# shipped 32-bit programs and for the 64-bit test build, 64-bit Wine, a
# virtual display, CMake, GoogleTest sources, ImageMagick for screenshots,
# cairo for the art generator, icoutils to check icons; for the demo's
# desktop a compositing manager and a window manager; a CPU hog for the
# tests' load mode; clang-tidy with clang's own headers, and clang-format,
# for the checks of the sources; mmdebstrap for the second Wine's root;
# osslsigncode and openssl to sign a release, and a software PKCS#11 token
# with OpenSSL's engine for it, to test signing with a key on a token.
packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
          binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
          wine wine64 xvfb cmake make g++ pkg-config googletest imagemagick
          libcairo2-dev fonts-dejavu-core icoutils x11-utils xcompmgr openbox
          stress-ng clang-tidy clang-format libclang-common-14-dev python3 mmdebstrap
          osslsigncode openssl softhsm2 libengine-pkcs11-openssl git)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# Whether this kernel starts 32-bit x86 programs. Kernels differ: some have
# the 32-bit emulation switched off, whatever the CPU can do, so we ask the
# kernel itself with the smallest i386 Linux program there is (headers and
# three instructions: exit(0)). Sets can32 to 1 or 0, and why32 to the reason.
can32=
why32=
probe_32bit() {
  [ -z "$can32" ] || return 0
  local probe out
  mkdir -p "$build"
  probe=$build/probe-i386
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00%b%b%b%b%b' \
    '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
    '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00' \
    '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' \
    '\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' \
    '\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$probe"
  chmod +x "$probe"
  if out=$("$probe" 2>&1); then
    can32=1
  else
    can32=0
    why32=${out##*: }
    [ -n "$why32" ] || why32="the probe ended with an error"
  fi
}

cmd_setup() {
  local missing=() wanted=("${packages[@]}") p name arch state
  local -A installed=()
  probe_32bit
  # 32-bit Wine for the 32-bit test run, where the kernel can start it.
  if [ "$can32" = 1 ]; then wanted+=(wine32:i386); fi
  # One question to dpkg for all of them: a run of a few tests should not
  # wait on a dozen.
  while read -r name arch state; do
    if [ "$state" = ii ]; then installed[$name]=1 installed[$name:$arch]=1; fi
  done < <(dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null || true)
  for p in "${wanted[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
  done
  if [ "$can32" = 1 ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      log "adding the i386 architecture"
      as_root dpkg --add-architecture i386
    fi
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# CMake re-runs its configure by itself when one of its own inputs changes
# (the CMakeLists, the toolchain files), but a cache keeps the options it was
# first given. So each tree keeps beside its cache the options this script
# last passed it, and is configured again, from a cache made anew (--fresh),
# when they differ: an option added, changed or dropped here reaches a tree
# that exists, and the tree keeps its objects (only what the new options
# change is built again). A failed configure shows what CMake said.
configure() {  # dir source [cmake options...]
  local dir=$1 source=$2 options out
  shift 2
  options=$(printf '%s\n' "$source" "$@")
  if [ -f "$dir/CMakeCache.txt" ] && [ "$(cat "$dir/.kestrel-options" 2>/dev/null)" = "$options" ]; then
    return 0
  fi
  local fresh=()
  if [ -f "$dir/CMakeCache.txt" ]; then
    log "configuring ${dir#"$root"/} again: the options it is given changed"
    fresh=(--fresh)
  fi
  rm -f "$dir/.kestrel-options"
  if ! out=$(cmake "${fresh[@]}" -S "$source" -B "$dir" "$@" 2>&1); then
    printf '%s\n' "$out" >&2
    log "configuring ${dir#"$root"/} failed"
    return 1
  fi
  printf '%s\n' "$options" >"$dir/.kestrel-options"
}

configure_trees() {
  probe_32bit
  configure "$build" "$root" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
  configure "$x64_build" "$root" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake"
  configure "$x86_build" "$root" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DKESTREL_TESTS=ON
  configure "$host_build" "$root/tools/artgen"
}

cmd_build() {
  configure_trees
  cmake --build "$build" -j"$(nproc)"
  cmake --build "$x64_build" -j"$(nproc)"
  cmake --build "$x86_build" -j"$(nproc)"
  cmake --build "$host_build" -j"$(nproc)"
}

# --- the private Wine sessions -------------------------------------------
# A lane is one Wine session: an X display, a Wine prefix and its
# wineserver. Named kernel objects, window titles, the registry and the
# stand-ins' state file all live in the wineserver, so tests that run side
# by side each need a lane of their own. Every Wine test takes a free lane
# (tests/lane.sh) and ctest runs as many tests at once as there are lanes;
# lane 0 is build/wineprefix, the others copies of it.
# Most tests wait on timers and windows more than they compute: one lane
# more than there are cores.
lanes=$(( $(nproc) + 1 ))
[ "$lanes" -le 5 ] || lanes=5
jobs=$lanes
xvfb_pids=
wine=/usr/lib/wine/wine64
main_prefix=$build/wineprefix
demo_marker=$main_prefix/.kestrel-demo-windows

wine_env() {  # prefix
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINELOADER=$wine
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Xvfb picks a free display itself and writes its number once it takes
# connections: sessions started at the same moment never share one.
start_display() {  # [extra Xvfb arguments...]; sets DISPLAY
  local file n i
  mkdir -p "$build"
  file=$(mktemp "$build/xvfb.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp "$@" 3>"$file" >/dev/null 2>&1 8>&- &
  xvfb_pids="$xvfb_pids $!"
  for i in $(seq 200); do
    n=$(cat "$file")
    [ -n "$n" ] && break
    sleep 0.05
  done
  rm -f "$file"
  if [ -z "$n" ]; then log "Xvfb did not start"; return 1; fi
  export DISPLAY=":$n"
}

# Settings of the private prefix; bump prefix_version when they change.
prefix_version=2
configure_prefix() {
  # No crash dialog: a crashing test must fail, not wait for a click.
  "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  # Unmanaged X windows: with no window manager on the private display, Wine
  # would wait 2 s for one each time a visible window is hidden.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  wineserver -w
}

# Makes and configures build/wineprefix; no wineserver runs afterwards.
prepare_prefix() {
  probe_32bit
  wine_env "$main_prefix"
  # A demo that was killed before it could clean up leaves its window
  # setting behind; the tests need it gone.
  if [ -f "$demo_marker" ]; then demo_windows unmanaged; wineserver -w; fi
  local marker=$main_prefix/.kestrel-ready
  # A 64-bit prefix made before 32-bit Wine was installed has an empty
  # syswow64, and no 32-bit program can start in it.
  if [ "$can32" = 1 ] && [ -f "$marker" ] && [ ! -f "$main_prefix/drive_c/windows/syswow64/kernel32.dll" ]; then
    log "making the Wine prefix again, now with 32-bit Wine"
    rm -f "$marker"
  fi
  if [ ! -f "$marker" ]; then
    log "making the Wine prefix (once)"
    rm -rf "$main_prefix"
    mkdir -p "$(dirname "$main_prefix")"
    "$wine" wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  if [ "$(cat "$marker" 2>/dev/null)" != "$prefix_version" ]; then
    configure_prefix
    echo "$prefix_version" >"$marker"
  fi
}

# Starts lane n: its display, its prefix (a copy of the main one, made again
# when the main one is newer) and its wineserver, and boots the prefix in the
# background, detached from our output so that no Wine service holds a pipe
# of the test runner open; wait_boots waits for the boots.
boot_pids=
start_lane() {  # n [extra Xvfb arguments...]
  local n=$1 prefix=$main_prefix
  shift
  if [ "$n" != 0 ]; then
    prefix=$main_prefix-lane$n
    if [ ! -f "$prefix/.kestrel-ready" ] || [ "$main_prefix/.kestrel-ready" -nt "$prefix/.kestrel-ready" ]; then
      rm -rf "$prefix"
      cp -a "$main_prefix" "$prefix"
    fi
  fi
  start_display "$@"
  wine_env "$prefix"
  wineserver -p 8>&-
  setsid "$wine" wineboot </dev/null >/dev/null 2>&1 8>&- &
  boot_pids="$boot_pids $!"
  export "KESTREL_LANE_$n=$DISPLAY $prefix"
}

wait_boots() {
  local pid
  for pid in $boot_pids; do wait "$pid" || true; done
  boot_pids=
}

# The session of commands run here directly: lane 0.
use_lane0() {
  local lane0=$KESTREL_LANE_0
  export DISPLAY=${lane0%% *}
  wine_env "${lane0#* }"
}

start_wine() {  # [extra Xvfb arguments...]: lane 0 only
  prepare_prefix
  start_lane 0 "$@"
  wait_boots
}

# The lanes boot side by side, each its own prefix with its own wineserver:
# one after the other they took seconds each.
start_lanes() {
  prepare_prefix
  local n
  for n in $(seq 0 $((lanes - 1))); do start_lane "$n"; done
  wait_boots
  use_lane0
}

stop_session() {
  local lane pid
  for lane in $(compgen -v KESTREL_LANE_); do
    WINEPREFIX=${!lane#* } wineserver -k >/dev/null 2>&1 || true
  done
  for pid in $desktop_pids $xvfb_pids $load_pids; do kill "$pid" 2>/dev/null || true; done
  # unshare blocks the signals meant for its child: only a kill ends it, and
  # with it, every process in its namespaces.
  if [ -n "$witness_pid" ]; then kill -KILL "$witness_pid" 2>/dev/null || true; fi
}

# --- the demo's desktop -------------------------------------------------
# The progress window is two windows: the dialog, layered at an opacity of 5,
# and its owned companion above it, which shows the picture with per-pixel
# alpha. A screen shows them as a user sees them only under a compositing
# manager. With unmanaged X windows (the tests' setting) Wine raises the
# dialog over its companion, and the dialog's opacity of 5 dims the picture;
# managed, they keep their order from Windows, and a window manager takes
# them (without one, Wine waits 2 s for it on every hide). So the demo's
# display runs xcompmgr and openbox, and the progress program's windows
# alone are managed, for the demo only: the tests keep their bare display
# and unmanaged windows.
desktop_pids=

start_desktop() {
  xcompmgr >/dev/null 2>&1 &
  desktop_pids="$desktop_pids $!"
  openbox >/dev/null 2>&1 &
  desktop_pids="$desktop_pids $!"
  local i
  for i in $(seq 100); do
    if xwininfo -root -children 2>/dev/null | grep -q '"xcompmgr"' &&
       xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      return 0
    fi
    sleep 0.05
  done
  log "xcompmgr or openbox did not start on $DISPLAY"; return 1
}

demo_app_key='HKCU\Software\Wine\AppDefaults\QuillonAnimations.exe'
demo_windows() {  # managed | unmanaged: the progress program's X windows
  if [ "$1" = managed ]; then
    : >"$demo_marker"
    "$wine" reg add "$demo_app_key\\X11 Driver" /v Managed /t REG_SZ /d Y /f >/dev/null 2>&1
  else
    "$wine" reg delete "$demo_app_key" /f >/dev/null 2>&1 || true
    rm -f "$demo_marker"
  fi
}

demo_pid=
stop_demo() {
  if [ -n "$demo_pid" ]; then
    kill "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
  fi
  if [ -n "$demo_marker" ] && [ -f "$demo_marker" ]; then demo_windows unmanaged; fi
  stop_session
}

# Load mode: a CPU hog on every core while the suites run, so that a test
# that passes only on an idle machine shows itself.
load_pids=
start_load() {
  stress-ng --cpu "$(nproc)" --quiet >/dev/null 2>&1 8>&- &
  load_pids="$load_pids $!"
  log "load: stress-ng on $(nproc) cores"
}

# --- the test runs ----------------------------------------------------------
# ctest's own arguments for every tree (none: every test), and what they
# select in each tree (tools/test-plan.py): how many tests, whether one runs
# under Wine or reads the shipped tree, and what the selection needs built.
ctest_args=()
declare -A plan_tests plan_wine plan_shipped plan_build
test_trees=(host x64 x86)
tree_dir() {  # name
  case $1 in host) echo "$host_build" ;; x64) echo "$x64_build" ;; x86) echo "$x86_build" ;; esac
}

plan_runs() {
  local name out key value
  for name in "${test_trees[@]}"; do
    out=$(python3 "$root/tools/test-plan.py" "$(tree_dir "$name")" "$build" "${ctest_args[@]}")
    while read -r key value; do
      case $key in
        tests) plan_tests[$name]=$value ;;
        wine) plan_wine[$name]=$value ;;
        shipped) plan_shipped[$name]=$value ;;
        build) plan_build[$name]=$value ;;
      esac
    done <<<"$out"
  done
}

planned() {  # tests | shipped: the sum over the trees; wine: the most of one tree
  local name n=0 field
  for name in "${test_trees[@]}"; do
    case $1 in
      tests) n=$((n + plan_tests[$name])) ;;
      shipped) n=$((n + plan_shipped[$name])) ;;
      wine) field=${plan_wine[$name]}; [ "$field" -le "$n" ] || n=$field ;;
    esac
  done
  echo "$n"
}

# A selection builds only what its tests need: the shipped tree when one
# reads it, and of each test tree the programs its tests run (with all they
# start) or, for a test that may read anything in it, the whole tree. The
# checks of the sources need nothing built.
build_selection() {
  local name dir targets
  if [ "$(planned shipped)" -gt 0 ]; then cmake --build "$build" -j"$(nproc)"; fi
  for name in "${test_trees[@]}"; do
    dir=$(tree_dir "$name")
    targets=${plan_build[$name]}
    case $targets in
      '') ;;
      all) cmake --build "$dir" -j"$(nproc)" ;;
      # One word a target.
      *) read -ra targets <<<"$targets"; cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}" ;;
    esac
  done
}

lanes_of() {  # tree width: how the tree's selected tests run, for the log
  local n=${plan_wine[$1]}
  if [ "$n" = 0 ]; then echo ", none under Wine"; return; fi
  [ "$n" -le "$lanes" ] || n=$lanes
  if [ "$n" = 1 ]; then echo " under $2 Wine, 1 lane"; else echo " under $2 Wine, $n lanes"; fi
}

# One run: the host checks, the 64-bit tree, and the 32-bit tree where the
# kernel can start it (it is built everywhere). Every Wine test gets a lane
# of its own; the static check runs alone (RUN_SERIAL, cmake/StaticCheck.cmake).
run_suites() {
  local rc=0
  if [ "${plan_tests[host]}" -gt 0 ]; then
    ctest --test-dir "$host_build" --output-on-failure "${ctest_args[@]}" || rc=1
  fi
  if [ "${plan_tests[x64]}" -gt 0 ]; then
    log "64-bit tests (build/x64$(lanes_of x64 64-bit))"
    ctest --test-dir "$x64_build" --output-on-failure -j"$jobs" "${ctest_args[@]}" || rc=1
  fi
  if [ "$can32" = 1 ]; then
    if [ "${plan_tests[x86]}" -gt 0 ]; then
      log "32-bit tests (build/x86$(lanes_of x86 32-bit), 64-bit prefixes)"
      ctest --test-dir "$x86_build" --output-on-failure -j"$jobs" "${ctest_args[@]}" || rc=1
    fi
  elif [ "${plan_tests[x86]}" -gt 0 ]; then
    log "32-bit run skipped: this kernel cannot start 32-bit programs ($why32)"
  fi
  return $rc
}

# One test run at a time in a build, whichever Wine runs it: the tests write
# into the trees (the soak's damaged strips, for one). The lock is held on
# fd 8 until this script ends; what it starts in the background closes it.
lock_tests() {
  mkdir -p "$build"
  exec 8>"$build/.kestrel-test-lock"
  if ! flock -n 8; then
    log "another test run uses ${build#"$root"/}: waiting for it to end"
    flock 8
  fi
}

cmd_test() {
  local repeat=1 load=0 witness=8 selection=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --repeat) repeat=${2:?--repeat needs a count}; shift 2 ;;
      --load) load=1; shift ;;
      --wine) witness=${2:?--wine needs a release: 8 or 10}; shift 2 ;;
      --) shift; selection+=("$@"); break ;;
      *) selection+=("$1"); shift ;;
    esac
  done
  case $witness in
    8) ;;
    # Wine 10 runs the Wine entries alone; the host checks and the checks
    # of the sources run once, with Wine 8. A label, not an -E of ours:
    # ctest keeps only one -E, and the user's own would be lost.
    10) ctest_args=(-L wine) ;;
    *) log "--wine takes 8 (this machine's) or 10 (Debian 13's, in a root of its own)"; return 2 ;;
  esac
  ctest_args+=("${selection[@]}")
  cmd_setup
  lock_tests
  if [ ${#selection[@]} -eq 0 ]; then
    cmd_build
    plan_runs
  else
    configure_trees
    plan_runs
    if [ "$(planned tests)" = 0 ]; then
      log "no test matches: ctest ${ctest_args[*]}"
      return 2
    fi
    build_selection
  fi
  trap stop_session EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # No more Wine sessions than tests that run under Wine; ctest keeps its
  # -j (a test finding every lane busy would wait for one).
  local wine_tests
  wine_tests=$(planned wine)
  [ "$wine_tests" = 0 ] || [ "$wine_tests" -ge "$lanes" ] || lanes=$wine_tests
  if [ "$load" = 1 ]; then start_load; fi
  if [ "$witness" = 10 ]; then
    local trees=() name
    for name in x64 x86; do
      [ "$name" = x64 ] || [ "$can32" = 1 ] || continue
      [ "${plan_wine[$name]:-0}" = 0 ] || trees+=("$name")
    done
    if [ "$can32" != 1 ]; then log "32-bit run skipped: this kernel cannot start 32-bit programs ($why32)"; fi
    if [ ${#trees[@]} -eq 0 ]; then
      log "no test of the selection runs under Wine: nothing for Wine 10 to run"
      return 2
    fi
    run_witness "$repeat" "${trees[@]}"
    return
  fi
  if [ "$wine_tests" -gt 0 ]; then start_lanes; fi
  local run
  for run in $(seq "$repeat"); do
    if ! run_suites; then
      [ "$repeat" = 1 ] || log "run $run of $repeat: red"
      return 1
    fi
    [ "$repeat" = 1 ] || log "run $run of $repeat: green"
  done
}

# --- the second witness: Debian 13's Wine 10 -------------------------------
# The suite's Wine entries (label "wine") run a second time under another
# Wine release, so that an expectation that only one release meets shows
# itself. That Wine lives in a Debian 13 root made once with mmdebstrap, from
# Debian's packages, and kept outside build/ (rm -rf build keeps it); it is
# made again when its package list changes. The run enters the root in a
# mount and process namespace of its own: the checkout (and the build, where
# KESTREL_BUILD puts it elsewhere) is bound in at its own absolute path,
# since the test lists hold absolute paths, and /tmp is shared so that the
# root's Xvfb and the host's pick different displays. A killed run leaves no
# bind mount on the host and no process behind; rm -rf of the root can never
# reach the checkout. Its prefixes are Wine 10's own (build/wine10/): a
# prefix that Wine 10 has upgraded is never used by Wine 8 again.
witness_pid=
witness_cache=${KESTREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel}
witness_root=$witness_cache/trixie-wine10
witness_packages=(wine wine64 xvfb x11-utils cmake procps)

witness_list() {  # what the root holds: the stamp that tells when to make it again
  local archs=amd64 packages=("${witness_packages[@]}")
  if [ "$can32" = 1 ]; then archs=amd64,i386 packages+=(wine32:i386); fi
  printf '%s\n' trixie "$archs" "${packages[@]}"
}

make_witness_root() {
  probe_32bit
  local list stamp=$witness_root/.kestrel-packages
  list=$(witness_list)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$list" ]; then return 0; fi
  local archs packages
  archs=$(sed -n 2p <<<"$list")
  packages=$(tail -n +3 <<<"$list" | paste -sd, -)
  if [ -e "$witness_root" ]; then
    log "making the Wine 10 root again: its package list changed"
    as_root rm -rf "$witness_root"
  fi
  log "making the Wine 10 root (Debian 13, once): ${witness_root/#"$HOME"/~}"
  mkdir -p "$witness_cache"
  # Made beside its place and moved there when whole: a killed make leaves
  # no root that looks ready.
  as_root rm -rf "$witness_root.new"
  if ! as_root mmdebstrap --mode=root --variant=apt --architectures="$archs" --include="$packages" \
      --quiet trixie "$witness_root.new" http://deb.debian.org/debian >"$witness_cache/mmdebstrap.log" 2>&1; then
    log "the Wine 10 root could not be made: mmdebstrap failed ($(tail -n 1 "$witness_cache/mmdebstrap.log"))"
    return 1
  fi
  # Made as root, the root's files are root's own: check that it can be
  # removed as it will be when its list changes.
  if ! as_root rm -rf "$witness_root.probe" || ! as_root cp -a "$witness_root.new/etc" "$witness_root.probe" ||
     ! as_root rm -rf "$witness_root.probe"; then
    log "the Wine 10 root could not be removed again: check the owners in $witness_root.new"
    return 1
  fi
  printf '%s\n' "$list" | as_root tee "$witness_root.new/.kestrel-packages" >/dev/null
  as_root mv "$witness_root.new" "$witness_root"
}

# Runs a command inside the root, in namespaces of its own, in place of the
# calling shell (a subshell of ours): ending it ends everything inside.
in_witness_root() {  # command...
  local binds=("$root") sudo=()
  case $build/ in "$root"/*) ;; *) binds+=("$build") ;; esac
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  exec "${sudo[@]}" unshare --mount --pid --fork --kill-child -- bash -c '
    set -e
    r=$1; shift
    mount --make-rprivate /
    mount -t proc proc "$r/proc"
    mount --rbind /dev "$r/dev"
    mount --rbind /sys "$r/sys"
    mount --bind /tmp "$r/tmp"
    while [ "$1" != -- ]; do mkdir -p "$r$1"; mount --bind "$1" "$r$1"; shift; done
    shift
    exec chroot "$r" "$@"' witness "$witness_root" "${binds[@]}" -- \
    env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root LANG=C.UTF-8 \
        KESTREL_BUILD="$build" "$@"
}

# Host side: the root, the emulator the trees name, then the run inside.
run_witness() {  # repeat trees...
  local repeat=$1 emulator name
  shift
  make_witness_root
  for name in "$@"; do
    emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$(tree_dir "$name")/CMakeCache.txt")
    if [ ! -x "$witness_root$emulator" ]; then
      log "the Wine 10 root has no $emulator, the emulator build/$name names: it cannot run the tests"
      return 1
    fi
  done
  # In the background, so that an interrupt reaches stop_session at once:
  # the end of the namespaces' first process ends every process in them.
  in_witness_root bash "$root/dev.sh" witness-run "$lanes" "$repeat" "$*" -- "${ctest_args[@]}" &
  witness_pid=$!
  local rc=0
  wait "$witness_pid" || rc=$?
  witness_pid=
  return "$rc"
}

# Inside the root: Wine 10's own lanes, then the trees' Wine entries.
cmd_witness_run() {  # lanes repeat trees -- ctest arguments...
  lanes=$1 jobs=$1
  local repeat=$2 trees=$3 name run rc
  shift 4
  ctest_args=("$@")
  wine=/usr/lib/wine/wine64
  main_prefix=$build/wine10/wineprefix
  demo_marker=
  log "second witness: $("$wine" --version) (Debian $(cat /etc/debian_version))"
  trap stop_session EXIT
  start_lanes
  for run in $(seq "$repeat"); do
    rc=0
    for name in $trees; do
      log "$name tests under Wine 10 (build/$name, $lanes lane$([ "$lanes" = 1 ] || echo s))"
      ctest --test-dir "$(tree_dir "$name")" --output-on-failure -j"$jobs" "${ctest_args[@]}" || rc=1
    done
    if [ "$rc" != 0 ]; then
      [ "$repeat" = 1 ] || log "run $run of $repeat under Wine 10: red"
      return 1
    fi
    [ "$repeat" = 1 ] || log "run $run of $repeat under Wine 10: green"
  done
}

cmd_demo() {
  cmd_setup
  cmd_build
  # The demo films what ships: the 32-bit programs of build/bin beside their
  # stand-ins, under 32-bit Wine in the 64-bit prefix (the one the 32-bit
  # tests use, with its syswow64). Where the kernel cannot start a 32-bit
  # program, the 64-bit test build of the same sources stands in.
  local bin=$build/bin loader=/usr/lib/wine/wine
  if [ "$can32" = 1 ]; then
    log "demo of the shipped 32-bit build (build/bin) under 32-bit Wine"
  else
    bin=$x64_build/bin loader=$wine
    log "demo of the 64-bit test build (build/x64/bin): this kernel cannot start 32-bit programs ($why32)"
  fi
  trap stop_demo EXIT
  trap 'exit 130' INT TERM
  start_wine +extension Composite
  start_desktop
  demo_windows managed
  # In the background, so that an interrupt reaches the clean-up at once.
  # The demo starts its programs with WINELOADER.
  WINELOADER=$loader "$root/tools/demo.sh" "$bin" "$root/out/demo" &
  demo_pid=$!
  wait "$demo_pid"
}

cmd_run() {
  trap stop_session EXIT
  start_wine
  "$@"
}

cmd_art() {
  configure "$host_build" "$root/tools/artgen"
  cmake --build "$host_build" -j"$(nproc)" --target artgen
  "$host_build/artgen" "$root"
}

. "$root/tools/dev/release.sh"

case "${1:-}" in
  setup) cmd_setup ;;
  build) cmd_setup; cmd_build ;;
  test)  shift; cmd_test "$@" ;;
  demo)  cmd_demo ;;
  release) cmd_release ;;
  art)   cmd_art ;;
  run)   shift; cmd_run "$@" ;;
  witness-run) shift; cmd_witness_run "$@" ;;
  *) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 2 ;;
esac
