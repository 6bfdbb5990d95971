# ./dev.sh demo: a backup and a restore driven by the simulator on a
# compositing desktop, filmed into out/demo/ (tools/demo.sh plays and films).
#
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

start_desktop() {
  xcompmgr >/dev/null 2>&1 &
  session_pids="$session_pids $!"
  openbox >/dev/null 2>&1 &
  session_pids="$session_pids $!"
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

demo_pid=
stop_demo() {
  if [ -n "$demo_pid" ]; then
    kill "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
  fi
  if [ -f "$main_prefix/.kestrel-demo-windows" ]; then demo_windows unmanaged; fi
}

cmd_demo() {
  cmd_setup
  configure_trees
  use_wine 8
  trap_session
  # The trees build while the prefix is made and booted.
  background build_trees
  local build_pid=$!
  # The demo films what ships: the 32-bit programs of build/bin beside their
  # stand-ins, under 32-bit Wine in the 64-bit prefix (the one the 32-bit
  # tests use, with its syswow64). Where the kernel cannot start a 32-bit
  # program, the 64-bit test build of the same sources stands in.
  local bin=$build/bin loader
  loader=$(loader_of x86)
  if [ "$can32" = 1 ]; then
    log "demo of the shipped 32-bit build (build/bin) under 32-bit Wine"
  else
    bin=$x64_build/bin loader=$wine
    log "demo of the 64-bit test build (build/x64/bin): this kernel cannot start 32-bit programs ($why32)"
  fi
  session_stops+=(stop_demo)
  start_wine +extension Composite
  if ! wait "$build_pid"; then log "the build failed"; return 1; fi
  start_desktop
  demo_windows managed
  # In the background, so that an interrupt reaches the clean-up at once.
  # The demo starts its programs with WINELOADER.
  WINELOADER=$loader "$root/tools/demo.sh" "$bin" "$root/out/demo" &
  demo_pid=$!
  wait "$demo_pid"
}
