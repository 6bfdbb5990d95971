#!/usr/bin/env bash
# Inside the Wine 10 root (tools/dev/witness.sh enters it and passes the
# build in KESTREL_BUILD): Wine 10's own lanes and prefixes (build/wine10),
# then the given trees' tests, as ./dev.sh test runs them under Wine 8.
#   witness-run.sh LANES REPEAT "TREES" [CTEST-ARGS...]
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/common.sh"
. "$here/setup.sh"
. "$here/trees.sh"
. "$here/wine.sh"
. "$here/tests.sh"

lanes=$1
repeat=$2
read -ra trees <<<"$3"
shift 3
ctest_args=("$@")
use_wine 10
trap_session
start_lanes
run_trees "$repeat" 10 "${trees[@]}"
