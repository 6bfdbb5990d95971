#!/bin/sh
# Runs one test program in a Wine session of its own: the first free lane of
# those ./dev.sh started (KESTREL_LANE_0, _1, ...: "DISPLAY PREFIX" each). A
# lane is taken by a lock on its prefix, held by this shell for as long as
# the program runs. ./dev.sh runs no more tests at once than there are lanes;
# a ctest run by hand with a higher -j makes the tests beyond that wait here
# for a lane to come free, saying so, for at most KESTREL_LANE_WAIT seconds
# (default 600), after which the test fails. The wait counts in the test's
# ctest timeout. Without lanes (ctest run by hand outside ./dev.sh, one test
# at a time) the program runs in the session of its environment.
#   lane.sh COMMAND...
set -eu

# Takes the first free lane: locks it on fd 9 and exports its session.
# Fails when every lane is busy; sets lanes to their count.
take_lane() {
  lanes=0
  while session=$(printenv "KESTREL_LANE_$lanes"); do
    # fd 9 stays with this shell, not passed on to the program or the Wine
    # processes it starts: the lane is free again as soon as the program ends.
    exec 9>"${session#* }/.kestrel-lane-lock"
    if flock -n 9; then
      export DISPLAY="${session%% *}" WINEPREFIX="${session#* }"
      return 0
    fi
    exec 9>&-
    lanes=$((lanes + 1))
  done
  return 1
}

if [ -n "${KESTREL_LANE_0:-}" ]; then
  if ! take_lane; then
    bound=${KESTREL_LANE_WAIT:-600}
    echo "lane.sh: all $lanes lanes are busy (ctest -j above $lanes?): waiting for one, at most $bound s" >&2
    start=$(date +%s)
    # Each waiting test tries every lane in turn: a lock held by a test that
    # ends is free at once, and waiting on one lane alone could miss
    # another that frees first.
    until take_lane; do
      if [ $(($(date +%s) - start)) -ge "$bound" ]; then
        echo "lane.sh: no lane came free in $bound s" >&2
        exit 1
      fi
      sleep 0.2
    done
    echo "lane.sh: took a lane after $(($(date +%s) - start)) s of waiting" >&2
  fi
  rc=0
  "$@" 9>&- || rc=$?
  exit "$rc"
fi
exec "$@"
