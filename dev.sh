#!/usr/bin/env bash
# ./dev.sh setup | build | test | demo | release | art | run
#   setup    install what the build and the tests need (Debian 12; root, or
#            a user with sudo)
#   build    configure and build: build/dist (what ships), build/bin (32-bit,
#            with the stand-ins), build/x64 (64-bit tests), build/x86 (32-bit
#            tests); all four on every machine (compiling needs no 32-bit kernel)
#   test     setup, build, then every test in private Wine sessions (prefix and
#            Xvfb display): the 64-bit tree always, the 32-bit tree where the
#            kernel can start it (elsewhere it is built, and its run skipped).
#            --repeat N runs all of it N times in a row and stops at the first
#            red run; --load keeps every core busy meanwhile.
#   test [--repeat N] [--load] [--] CTEST-ARGS...  a subset: ctest's own
#            selection (e.g. -R agent_e2e, -E soak, -L sources) in every tree;
#            builds only what the selected tests need, runs them in the lanes,
#            and starts Wine only if one of them runs under it
#   test --wine 10 [--repeat N] [--load] [CTEST-ARGS...]  the Wine entries
#            (label "wine") again under the second witness, Debian 13's Wine
#            10, in a root made once with mmdebstrap and kept in
#            ~/.cache/kestrel (KESTREL_CACHE), with lanes and prefixes of its
#            own (build/wine10). As root, or as a user with user namespaces and
#            sub-uids. CI runs it after the plain run.
#   demo     setup, build, then a backup and a restore driven by the simulator
#            on a compositing desktop; screenshots and animated GIFs go to
#            out/demo/. It films the shipped 32-bit build (build/bin) where the
#            kernel can start it, the 64-bit test build elsewhere.
#   release  the shipped folder zipped with its checksums and the symbols
#            zipped apart, in build/release/, after a second build at another
#            path gave the same bytes; both programs signed when a key is given
#            (docs/release.md), and a line saying the release is unsigned when not
#   art      regenerate the skin pictures and icons (animation/img, *.ico) and
#            out/art/
#   run CMD...  run a command inside a private Wine session (e.g. ctest -R agent)
# KESTREL_BUILD=dir puts the build (and its Wine prefixes) somewhere other
# than build/. Each part lives in tools/dev/, a file a concern.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for part in common setup trees wine tests witness demo release art; do
  . "$here/tools/dev/$part.sh"
done

usage() {
  awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
  exit 2
}

# ./dev.sh test's own options; the rest is ctest's.
test_command() {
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
  cmd_test "$repeat" "$load" "$witness" "${selection[@]}"
}

case "${1:-}" in
  setup) cmd_setup ;;
  build) cmd_setup; cmd_build ;;
  test) shift; test_command "$@" ;;
  demo) cmd_demo ;;
  release) cmd_release ;;
  art) cmd_art ;;
  run) shift; cmd_run "$@" ;;
  *) usage ;;
esac
