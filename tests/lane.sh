#!/bin/sh
# Runs one test program in a Wine session of its own: the first free lane of
# those ./dev.sh started (KESTREL_LANE_0, _1, ...: "DISPLAY PREFIX" each). A
# lane is taken by a lock on its prefix, held by this shell for as long as
# the program runs; ctest runs no more tests at once than there are lanes.
# Without lanes (ctest run by hand, one test at a time) the program runs in
# the session of its environment.
#   lane.sh [--stderr FILE] COMMAND...
# --stderr: the program's stderr, and so that of every program it starts
# under Wine with their Wine debug output, goes to FILE.
set -eu
stderr=
if [ "${1:-}" = --stderr ]; then stderr=$2; shift 2; fi
run() {
  if [ -n "$stderr" ]; then "$@" 2>"$stderr"; else "$@"; fi
}
if [ -n "${KESTREL_LANE_0:-}" ]; then
  n=0
  while session=$(printenv "KESTREL_LANE_$n"); do
    # fd 9 stays with this shell, not passed on to the program or the Wine
    # processes it starts: the lane is free again as soon as the program ends.
    exec 9>"${session#* }/.kestrel-lane-lock"
    if flock -n 9; then
      export DISPLAY="${session%% *}" WINEPREFIX="${session#* }"
      rc=0
      run "$@" 9>&- || rc=$?
      exit "$rc"
    fi
    n=$((n + 1))
  done
  echo "lane.sh: all $n lanes are busy: run ctest with -j$n at most" >&2
  exit 1
fi
run "$@"
