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

if [ -n "${CTEST_RESOURCE_GROUP_0_LANES:-}" ]; then
  # "id:N,slots:1"
  n=${CTEST_RESOURCE_GROUP_0_LANES#id:}
  n=${n%%,*}
  if ! session=$(printenv "KESTREL_LANE_$n"); then
    echo "lane.sh: ctest gave this test lane $n, which ./dev.sh did not start" >&2
    exit 1
  fi
  export DISPLAY="${session%% *}" WINEPREFIX="${session#* }"
  exec "$@"
fi
if [ -n "${KESTREL_LANE_0:-}" ]; then
  # fd 9 stays with this shell, not passed on to the program or the Wine
  # processes it starts: the lane is free again as soon as the program ends.
  exec 9>"${KESTREL_LANE_0#* }/.kestrel-lane-lock"
  flock 9
  rc=0
  "$@" 9>&- || rc=$?
  exit "$rc"
fi
exec "$@"
