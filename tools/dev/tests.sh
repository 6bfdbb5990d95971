# ./dev.sh test: what a selection needs built, and the runs of the trees'
# tests in the lanes, under either Wine (the second one's run calls the same
# run_trees inside its root, tools/dev/witness-run.sh).

# ctest's own arguments for every tree (none: every test), and what they
# select in each tree (tools/test-plan.py): how many tests, how many run
# under Wine, whether one reads the shipped tree, and what the selection
# needs built.
ctest_args=()
declare -A plan_tests plan_wine plan_shipped plan_build
test_trees=(host x64 x86)

plan_runs() {
  local name out key value
  for name in "${test_trees[@]}"; do
    out=$(python3 "$root/tools/test-plan.py" "$(tree_dir "$name")" "$build" "${ctest_args[@]}")
    while read -r key value; do
      case $key in
        tests) plan_tests[$name]=$value ;;
        wine) plan_wine[$name]=$value ;;
        shipped) plan_shipped[$name]=$value ;;
        build) plan_build[$name]=$value ;;
      esac
    done <<<"$out"
  done
}

planned() {  # tests | shipped: the sum over the trees; wine: the most of one tree
  local name n=0 field
  for name in "${test_trees[@]}"; do
    case $1 in
      tests) n=$((n + plan_tests[$name])) ;;
      shipped) n=$((n + plan_shipped[$name])) ;;
      wine) field=${plan_wine[$name]}; [ "$field" -le "$n" ] || n=$field ;;
    esac
  done
  echo "$n"
}

# A selection builds only what its tests need: the shipped tree when one
# reads it, and of each test tree the programs its tests run (with all they
# start) or, for a test that may read anything in it, the whole tree. The
# checks of the sources need nothing built.
build_selection() {
  local name dir targets
  if [ "$(planned shipped)" -gt 0 ]; then cmake --build "$build" -j"$(nproc)"; fi
  for name in "${test_trees[@]}"; do
    dir=$(tree_dir "$name")
    targets=${plan_build[$name]}
    case $targets in
      '') ;;
      all) cmake --build "$dir" -j"$(nproc)" ;;
      # One word a target.
      *) read -ra targets <<<"$targets"; cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}" ;;
    esac
  done
}

# The trees whose selected tests (count: tests, or wine for those under
# Wine) can run here, in order; the 32-bit tree's absence said once.
trees_to_run() {  # count names...
  local count=$1 name
  shift
  for name in "$@"; do
    if [ "$count" = wine ]; then [ "${plan_wine[$name]:-0}" -gt 0 ] || continue
    else [ "${plan_tests[$name]:-0}" -gt 0 ] || continue; fi
    if [ "$name" = x86 ] && [ "$can32" != 1 ]; then say_no32; continue; fi
    echo "$name"
  done
}

# One tree's tests (or the checks of the sources, "sources"), with ctest's
# arguments for the selection and any given here. ctest runs one test more
# than there are lanes at once: the lanes bound the Wine tests, and the
# checks of the host and of the sources run beside them.
run_tree() {  # name [ctest arguments...]
  local name=$1 args=()
  shift
  if [ "$name" = host ]; then
    log "host checks (build/host)"
  elif [ "$name" = sources ]; then
    :  # said by start_sources_checks
  elif [ -z "${KESTREL_LANE_0:-}" ]; then
    log "$(width_of "$name") tests (build/$name, none under Wine)"
    args+=(-j"$((lanes + 1))")
  else
    log "$(width_of "$name") tests (build/$name under Wine $witness, $lanes lane$([ "$lanes" = 1 ] || echo s))"
    args+=(-j"$((lanes + 1))" --resource-spec-file "$lanes_file")
  fi
  ctest --test-dir "$(tree_dir "$name")" --output-on-failure "${args[@]}" "${ctest_args[@]}" "$@"
}

# A first run of the static check keeps both cores busy for a minute, while
# the Wine tests, the 32-bit ones most of all, wait on timers and windows.
# So in a run of every test the checks of the sources run in the background
# from the 64-bit tests on, beside the Wine tests of both trees, and say
# what they found once they end. They run from build/sources, a test folder
# that lists build/x64's tests: two ctest runs in one folder would write the
# same logs.
sources_pid=
start_sources_checks() {
  mkdir -p "$build/sources"
  printf 'subdirs("%s")\n' "$x64_build" >"$build/sources/CTestTestfile.cmake"
  log "checks of the sources (build/x64's) in the background, beside the Wine tests: what they find when they end"
  background run_tree sources -L sources >"$build/sources/output.log" 2>&1
  sources_pid=$!
}

await_sources_checks() {
  [ -n "$sources_pid" ] || return 0
  local rc=0
  wait "$sources_pid" || rc=1
  sources_pid=
  cat "$build/sources/output.log" >&2
  return "$rc"
}

# The trees' tests, repeat times in a row, stopping at the first red run.
run_trees() {  # repeat witness trees...
  local repeat=$1 witness=$2 run name rc
  shift 2
  for run in $(seq "$repeat"); do
    rc=0
    for name in "$@"; do
      if [ "$name" = x64 ] && [ ${#ctest_args[@]} -eq 0 ]; then
        start_sources_checks
        run_tree x64 -LE sources || rc=1
      else
        run_tree "$name" || rc=1
      fi
    done
    await_sources_checks || rc=1
    if [ "$rc" != 0 ]; then
      [ "$repeat" = 1 ] || log "run $run of $repeat under Wine $witness: red"
      return 1
    fi
    [ "$repeat" = 1 ] || log "run $run of $repeat under Wine $witness: green"
  done
}

# One test run at a time in a build, whichever Wine runs it: the tests write
# into the trees (the soak's damaged strips, for one). The lock is held on
# fd 8 until this script ends; what it starts in the background closes it.
lock_tests() {
  mkdir -p "$build"
  exec 8>"$build/.kestrel-test-lock"
  if ! flock -n 8; then
    log "another test run uses ${build#"$root"/}: waiting for it to end"
    flock 8
  fi
}

# Load mode: a CPU hog on every core while the suites run, so that a test
# that passes only on an idle machine shows itself. The static check, which
# otherwise runs at the lowest priority, runs at the hogs' own: below them
# it would get no CPU at all.
start_load() {
  stress-ng --cpu "$(nproc)" --quiet >/dev/null 2>&1 8>&- &
  session_pids="$session_pids $!"
  export KESTREL_STATIC_CHECK_NICENESS=0
  log "load: stress-ng on $(nproc) cores"
}

cmd_test() {  # repeat load witness [ctest arguments...]
  local repeat=$1 load=$2 witness=$3 wine_tests trees
  shift 3
  case $witness in
    8) ctest_args=() ;;
    # Wine 10 runs the Wine entries alone; the host checks and the checks
    # of the sources run once, with Wine 8. A label, not an -E of ours:
    # ctest keeps only one -E, and the user's own would be lost.
    10) ctest_args=(-L wine) ;;
    *) log "--wine takes 8 (this machine's) or 10 (Debian 13's, in a root of its own)"; return 2 ;;
  esac
  ctest_args+=("$@")
  cmd_setup
  lock_tests
  configure_trees
  plan_runs
  if [ $# -gt 0 ] && [ "$(planned tests)" = 0 ]; then
    log "no test matches: ctest ${ctest_args[*]}"
    return 2
  fi
  trap_session
  # No more Wine sessions than tests that run under Wine.
  wine_tests=$(planned wine)
  [ "$wine_tests" = 0 ] || [ "$wine_tests" -ge "$lanes" ] || lanes=$wine_tests
  # The trees build in the background while Wine 8's lanes start: making
  # the prefix and booting it mostly wait on Wine's own start-up.
  if [ $# -eq 0 ]; then background build_trees; else background build_selection; fi
  local build_pid=$!
  if [ "$witness" = 8 ]; then
    use_wine 8
    if [ "$wine_tests" -gt 0 ]; then start_lanes; fi
  fi
  if ! wait "$build_pid"; then log "the build failed"; return 1; fi
  if [ "$load" = 1 ]; then start_load; fi
  if [ "$witness" = 10 ]; then
    trees=$(trees_to_run wine x64 x86)
    if [ -z "$trees" ]; then
      log "no test of the selection runs under Wine: nothing for Wine 10 to run"
      return 2
    fi
    # shellcheck disable=SC2086  # one word a tree
    run_witness "$repeat" $trees
    return
  fi
  trees=$(trees_to_run tests host x64 x86)
  # shellcheck disable=SC2086
  run_trees "$repeat" 8 $trees
}
