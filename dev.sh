#!/usr/bin/env bash
# ./dev.sh setup | build | test | demo | art
#   setup  install what the build and the tests need (Debian 12, as root)
#   build  configure and build: build/dist (what ships), build/bin (32-bit, with the
#          stand-ins), build/x64 (64-bit tests), build/x86 (32-bit tests, where the
#          kernel can start 32-bit programs)
#   test   setup, build, then every test in private Wine sessions (prefix and Xvfb
#          display): the 64-bit tree always, the 32-bit tree where the kernel
#          can start it. --repeat N runs all of it N times in a row and stops
#          at the first red run; --load keeps every core busy meanwhile.
#   demo   setup, build, then a backup and a restore driven by the simulator
#          on a compositing desktop; screenshots and animated GIFs go to out/demo/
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
# for the checks of the sources.
packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
          binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
          wine wine64 xvfb cmake make g++ pkg-config googletest imagemagick
          libcairo2-dev fonts-dejavu-core icoutils x11-utils xcompmgr openbox
          stress-ng clang-tidy clang-format libclang-common-14-dev python3)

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
  local missing=() p
  probe_32bit
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  # 32-bit Wine for the 32-bit test run, where the kernel can start it.
  if [ "$can32" = 1 ]; then
    dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed' || missing+=(wine32:i386)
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

configure() {  # dir toolchain [cmake options...]
  [ -f "$1/CMakeCache.txt" ] || cmake -S "$root" -B "$1" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2.cmake" "${@:3}" >/dev/null
}

cmd_build() {
  probe_32bit
  configure "$build" mingw-i686
  configure "$x64_build" mingw-x86_64
  cmake --build "$build" -j"$(nproc)"
  cmake --build "$x64_build" -j"$(nproc)"
  if [ "$can32" = 1 ]; then
    configure "$x86_build" mingw-i686 -DKESTREL_TESTS=ON
    cmake --build "$x86_build" -j"$(nproc)"
  fi
  cmake -S "$root/tools/artgen" -B "$host_build" >/dev/null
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
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp "$@" 3>"$file" >/dev/null 2>&1 &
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
    "$wine" wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  if [ "$(cat "$marker" 2>/dev/null)" != "$prefix_version" ]; then
    configure_prefix
    echo "$prefix_version" >"$marker"
  fi
}

# Starts lane n: its display, its prefix (a copy of the main one, made again
# when the main one is newer) and its wineserver, booted detached from our
# output so that no Wine service holds a pipe of the test runner open.
start_lane() {  # n [extra Xvfb arguments...]
  local n=$1 prefix=$main_prefix
  shift
  if [ "$n" != 0 ]; then
    prefix=$build/wineprefix-lane$n
    if [ ! -f "$prefix/.kestrel-ready" ] || [ "$main_prefix/.kestrel-ready" -nt "$prefix/.kestrel-ready" ]; then
      rm -rf "$prefix"
      cp -a "$main_prefix" "$prefix"
    fi
  fi
  start_display "$@"
  wine_env "$prefix"
  wineserver -p
  setsid "$wine" wineboot </dev/null >/dev/null 2>&1 || true
  export "KESTREL_LANE_$n=$DISPLAY $prefix"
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
}

start_lanes() {
  prepare_prefix
  local n
  for n in $(seq 0 $((lanes - 1))); do start_lane "$n"; done
  use_lane0
}

stop_session() {
  local lane pid
  for lane in $(compgen -v KESTREL_LANE_); do
    WINEPREFIX=${!lane#* } wineserver -k >/dev/null 2>&1 || true
  done
  for pid in $desktop_pids $xvfb_pids $load_pids; do kill "$pid" 2>/dev/null || true; done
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
  stress-ng --cpu "$(nproc)" --quiet >/dev/null 2>&1 &
  load_pids="$load_pids $!"
  log "load: stress-ng on $(nproc) cores"
}

# One whole run: the host checks, the 64-bit tree, and the 32-bit tree where
# the kernel can start it. Every Wine test gets a lane of its own.
run_suites() {
  local rc=0
  ctest --test-dir "$host_build" --output-on-failure || rc=1
  log "64-bit tests (build/x64 under 64-bit Wine, $lanes lanes)"
  ctest --test-dir "$x64_build" --output-on-failure -j"$lanes" || rc=1
  if [ "$can32" = 1 ]; then
    log "32-bit tests (build/x86 under 32-bit Wine, 64-bit prefixes, $lanes lanes)"
    ctest --test-dir "$x86_build" --output-on-failure -j"$lanes" || rc=1
  else
    log "32-bit run skipped: this kernel cannot start 32-bit programs ($why32)"
  fi
  return $rc
}

cmd_test() {
  local repeat=1 load=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --repeat) repeat=${2:?--repeat needs a count}; shift 2 ;;
      --load) load=1; shift ;;
      *) log "unknown option for test: $1"; return 2 ;;
    esac
  done
  cmd_setup
  cmd_build
  trap stop_session EXIT
  start_lanes
  if [ "$load" = 1 ]; then start_load; fi
  local run
  for run in $(seq "$repeat"); do
    if ! run_suites; then
      [ "$repeat" = 1 ] || log "run $run of $repeat: red"
      return 1
    fi
    [ "$repeat" = 1 ] || log "run $run of $repeat: green"
  done
}

cmd_demo() {
  cmd_setup
  cmd_build
  trap stop_demo EXIT
  trap 'exit 130' INT TERM
  start_wine +extension Composite
  start_desktop
  demo_windows managed
  # In the background, so that an interrupt reaches the clean-up at once.
  "$root/tools/demo.sh" "$x64_build/bin" "$root/out/demo" &
  demo_pid=$!
  wait "$demo_pid"
}

cmd_run() {
  trap stop_session EXIT
  start_wine
  "$@"
}

cmd_art() {
  cmake -S "$root/tools/artgen" -B "$host_build" >/dev/null
  cmake --build "$host_build" -j"$(nproc)" --target artgen
  "$host_build/artgen" "$root"
}

case "${1:-}" in
  setup) cmd_setup ;;
  build) cmd_setup; cmd_build ;;
  test)  shift; cmd_test "$@" ;;
  demo)  cmd_demo ;;
  art)   cmd_art ;;
  run)   shift; cmd_run "$@" ;;
  *) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
