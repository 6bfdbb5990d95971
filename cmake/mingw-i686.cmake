# Cross-build for 32-bit Windows with MinGW-w64: the build that ships.
set(MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# The 32-bit test tree (build/x86) runs its tests under 32-bit Wine.
# Cached, so that what runs the tests (./dev.sh, and its second Wine's check
# of its root) reads the loader from the tree: the one place that names it.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine CACHE FILEPATH "The Wine loader that runs this tree's 32-bit programs")
