#!/bin/sh
# Runs one test program in the Wine session of the lane that ctest gave it:
# ./dev.sh starts the lanes (KESTREL_LANE_0, _1, ...: "DISPLAY PREFIX" each)
# and lists them to ctest as the resource "lanes", one slot each, and every
# Wine test asks for one (tests/CMakeLists.txt). ctest starts no such test
# while every lane is busy, and tells the test which one is its own.
# Without a lane from ctest (ctest run by hand inside ./dev.sh run), the
# program runs in the session of its environment, lane 0, one test at a
# time: a lock on its prefix, held by this shell for as long as it runs.
#   lane.sh COMMAND...
set -eu

# Wine's X11 driver now and then loses its X connection while two threads
# of a program draw (Xlib then stops the program: "_XAllocID: Assertion
# `ret != inval_id' failed"), seen in about one run in 35 of ui_test's
# layered-dialog cases on a loaded machine, under Wine 8 and Wine 10. It is
# Wine's fault, below anything the program calls, and Windows has none: a
# program that died so runs once more, saying so.
run() {
  out=$(mktemp) status=$(mktemp)
  { rc=0; "$@" 9>&- 2>&1 || rc=$?; echo "$rc" >"$status"; } | tee "$out"
  rc=$(cat "$status")
  if [ "$rc" != 0 ] && grep -q "_XAllocID: Assertion" "$out"; then
    echo "lane.sh: the program died inside Xlib, on an X connection that Wine lost: running it once more" >&2
    rc=0
    "$@" 9>&- || rc=$?
  fi
  rm -f "$out" "$status"
  exit "$rc"
}

if [ -n "${CTEST_RESOURCE_GROUP_0_LANES:-}" ]; then
  # "id:N,slots:1"
  n=${CTEST_RESOURCE_GROUP_0_LANES#id:}
  n=${n%%,*}
  if ! session=$(printenv "KESTREL_LANE_$n"); then
    echo "lane.sh: ctest gave this test lane $n, which ./dev.sh did not start" >&2
    exit 1
  fi
  export DISPLAY="${session%% *}" WINEPREFIX="${session#* }"
  run "$@"
fi
if [ -n "${KESTREL_LANE_0:-}" ]; then
  # fd 9 stays with this shell, not passed on to the program or the Wine
  # processes it starts: the lane is free again as soon as the program ends.
  exec 9>"${KESTREL_LANE_0#* }/.kestrel-lane-lock"
  flock 9
fi
run "$@"
