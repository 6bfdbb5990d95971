# ./dev.sh build: the four build trees and the host tools' tree, how each is
# configured, and what each names as its Wine loader.
#   build/       the shipped 32-bit build: dist/, symbols/, and bin/ beside
#                the stand-ins
#   build/x64    the 64-bit test tree; build/x86 the 32-bit one (built on
#                every machine, run where the kernel starts 32-bit programs)
#   build/host   the machine's own tools (the art generator and its checks)
x64_build=$build/x64
x86_build=$build/x86
host_build=$build/host

tree_dir() {  # name: host, x64, x86, or sources (tools/dev/tests.sh)
  case $1 in host) echo "$host_build" ;; x64) echo "$x64_build" ;; x86) echo "$x86_build" ;; sources) echo "$build/sources" ;; esac
}

width_of() {  # name: x64 or x86
  case $1 in x64) echo 64-bit ;; x86) echo 32-bit ;; esac
}

# The Wine loader that runs a test tree's programs, as its toolchain file
# names it (cmake/mingw-*.cmake): the one place that says where Wine is.
loader_of() {  # name
  sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:FILEPATH=//p' "$(tree_dir "$1")/CMakeCache.txt" 2>/dev/null
}

# CMake re-runs its configure by itself when one of its own inputs changes
# (the CMakeLists, the toolchain files), but a cache keeps the options it was
# first given. So each tree keeps beside its cache the options this script
# last passed it, and is configured again, from a cache made anew (--fresh),
# when they differ: an option added, changed or dropped here reaches a tree
# that exists, and the tree keeps its objects (only what the new options
# change is built again). Otherwise CMake's own check runs, so that what a
# tree lists (its tests) is up to date before anything reads it. A failed
# configure shows what CMake said.
configure() {  # dir source [cmake options...]
  local dir=$1 source=$2 options out
  shift 2
  options=$(printf '%s\n' "$source" "$@")
  if [ -f "$dir/CMakeCache.txt" ] && [ "$(cat "$dir/.kestrel-options" 2>/dev/null)" = "$options" ]; then
    cmake --build "$dir" --target cmake_check_build_system >/dev/null
    return
  fi
  local fresh=()
  if [ -f "$dir/CMakeCache.txt" ]; then
    log "configuring ${dir#"$root"/} again: the options it is given changed"
    fresh=(--fresh)
  fi
  rm -f "$dir/.kestrel-options"
  if ! out=$(cmake "${fresh[@]}" -S "$source" -B "$dir" "$@" 2>&1); then
    printf '%s\n' "$out" >&2
    log "configuring ${dir#"$root"/} failed"
    return 1
  fi
  printf '%s\n' "$options" >"$dir/.kestrel-options"
}

configure_shipped() {
  configure "$build" "$root" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
}

configure_trees() {
  configure_shipped
  configure "$x64_build" "$root" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake"
  configure "$x86_build" "$root" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DKESTREL_TESTS=ON
  configure "$host_build" "$root/tools/artgen"
}

# The four trees build under one make, which shares its jobs among them:
# the stretches where a tree has one thing to do (its precompiled headers
# first, its last links) no longer leave a core idle while another tree
# waits its turn. Each line says which tree it comes from, and each tree
# when it is built.
build_trees() {
  local name dir began=$SECONDS file=$build/trees-$$.mk rc=0
  {
    printf 'SHELL = /bin/bash\n.SHELLFLAGS = -o pipefail -c\nall: shipped x64 x86 host\n'
    for name in shipped x64 x86 host; do
      dir=$build
      [ "$name" = shipped ] || dir=$(tree_dir "$name")
      printf '%s:\n\t+$(MAKE) --no-print-directory -C %q 2>&1 | sed -u "s/^/[%s] /"\n' "$name" "$dir" "$name"
      printf '\t@echo "== %s built, %s s after the build began" >&2\n' "${dir#"$root"/}" '$$(( $$(date +%s) - '"$(date +%s)"' ))'
    done
  } >"$file"
  make -j"$(nproc)" -f "$file" all || rc=$?
  rm -f "$file"
  [ "$rc" = 0 ] || return "$rc"
  log "the trees built in $((SECONDS - began)) s"
}

cmd_build() {
  configure_trees
  build_trees
}
