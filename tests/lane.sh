#!/bin/sh
# Runs one test program in the Wine session of the lane that ctest gave it
# (CTEST_RESOURCE_GROUP_0_LANES="id:N,slots:1"): the display and prefix that
# ./dev.sh put in KESTREL_LANE_N ("DISPLAY PREFIX"). Without a lane (ctest run
# by hand, one test at a time) it runs in the session of its environment.
#   lane.sh [--stderr FILE] COMMAND...
# --stderr: the program's stderr, and so that of every program it starts
# under Wine with their Wine debug output, goes to FILE.
set -eu
stderr=
if [ "${1:-}" = --stderr ]; then stderr=$2; shift 2; fi
lane=${CTEST_RESOURCE_GROUP_0_LANES:-}
lane=${lane#id:}
lane=${lane%%,*}
if [ -n "$lane" ]; then
  session=$(printenv "KESTREL_LANE_$lane" || true)
  if [ -z "$session" ]; then
    echo "lane.sh: no session for lane $lane (KESTREL_LANE_$lane)" >&2
    exit 1
  fi
  export DISPLAY="${session%% *}" WINEPREFIX="${session#* }"
fi
if [ -n "$stderr" ]; then exec "$@" 2>"$stderr"; fi
exec "$@"
