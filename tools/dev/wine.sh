# The private Wine sessions that the tests and the demo run in. A lane is
# one Wine session: an X display, a Wine prefix and its wineserver. Named
# kernel objects, window titles, the registry and the stand-ins' state file
# all live in the wineserver, so tests that run side by side each need a lane
# of their own. ctest hands the lanes out (resource group "lanes", one slot
# each, from the resource file written here) and tests/lane.sh enters the one a
# test got; lane 0 is the main prefix, the others copies of it.
# Most tests wait on timers and windows more than they compute: one lane
# more than there are cores.
lanes=$(( $(nproc) + 1 ))
[ "$lanes" -le 5 ] || lanes=5

# Which Wine: the x64 tree's loader (its toolchain file names it), and the
# prefixes of that release. A prefix that Wine 10 has upgraded is never used
# by Wine 8 again, so each release keeps its own.
wine=
main_prefix=
lanes_file=
use_wine() {  # 8 | 10
  wine=$(loader_of x64)
  if [ -z "$wine" ]; then log "build/x64 names no Wine loader: configure it first (./dev.sh build)"; return 1; fi
  local home=$build
  [ "$1" = 8 ] || home=$build/wine$1
  main_prefix=$home/wineprefix
  lanes_file=$home/lanes.json
}

wine_env() {  # prefix
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINELOADER=$wine
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# What the session started, ended by stop_session: processes to end,
# process groups to end whole, and commands to run first (the demo's
# clean-up, the second Wine's end).
session_pids=
session_groups=
session_stops=()

stop_session() {
  local stop lane pid
  for stop in "${session_stops[@]}"; do "$stop" || true; done
  for lane in $(compgen -v KESTREL_LANE_); do
    WINEPREFIX=${!lane#* } wineserver -k >/dev/null 2>&1 || true
  done
  for pid in $session_pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $session_groups; do kill -TERM -- "-$pid" 2>/dev/null || true; done
}

# A command run in the background in a process group of its own (job
# control on for that start), which stop_session ends with all it started;
# $! is its pid, for wait.
background() {  # command...
  set -m
  "$@" 8>&- &
  set +m
  session_groups="$session_groups $!"
}

# Whatever ends the script ends the session.
trap_session() {
  trap stop_session EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Xvfb picks a free display itself and writes its number once it takes
# connections: sessions started at the same moment never share one.
start_display() {  # [extra Xvfb arguments...]; sets DISPLAY
  local file n i
  mkdir -p "$build"
  file=$(mktemp "$build/xvfb.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp "$@" 3>"$file" >/dev/null 2>&1 8>&- &
  session_pids="$session_pids $!"
  for i in $(seq 200); do
    n=$(cat "$file")
    [ -n "$n" ] && break
    sleep 0.05
  done
  rm -f "$file"
  if [ -z "$n" ]; then log "Xvfb did not start"; return 1; fi
  export DISPLAY=":$n"
}

# The progress program's X windows, managed by a window manager (the demo's
# desktop) or not (the tests' bare display). A marker in the prefix says
# that the demo set them managed, so that a demo killed before it could
# clean up is undone before the tests run.
demo_app_key='HKCU\Software\Wine\AppDefaults\QuillonAnimations.exe'
demo_windows() {  # managed | unmanaged
  if [ "$1" = managed ]; then
    : >"$main_prefix/.kestrel-demo-windows"
    "$wine" reg add "$demo_app_key\\X11 Driver" /v Managed /t REG_SZ /d Y /f >/dev/null 2>&1
  else
    "$wine" reg delete "$demo_app_key" /f >/dev/null 2>&1 || true
    rm -f "$main_prefix/.kestrel-demo-windows"
  fi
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

# Makes and configures the main prefix; no wineserver runs afterwards.
prepare_prefix() {
  probe_32bit
  wine_env "$main_prefix"
  if [ -f "$main_prefix/.kestrel-demo-windows" ]; then demo_windows unmanaged; wineserver -w; fi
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
# of the test runner open; wait_boots waits for the boots. fd 8 (the test
# run's lock) is closed in everything left running.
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
  use_lane0
}

# The lanes boot side by side, each its own prefix with its own wineserver:
# one after the other they took seconds each. ctest learns of them from the
# resource file.
start_lanes() {
  prepare_prefix
  local n ids=()
  for n in $(seq 0 $((lanes - 1))); do
    start_lane "$n"
    ids+=("{\"id\": \"$n\", \"slots\": 1}")
  done
  (IFS=,; printf '{"version": {"major": 1, "minor": 0}, "local": [{"lanes": [%s]}]}\n' "${ids[*]}") >"$lanes_file"
  wait_boots
  use_lane0
}

# ./dev.sh run CMD...: a command in a session of one lane.
cmd_run() {
  configure_trees
  use_wine 8
  trap_session
  start_wine
  "$@"
}
