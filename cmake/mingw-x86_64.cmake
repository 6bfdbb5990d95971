# The same sources built for 64-bit Windows, to run the tests under 64-bit
# Wine: this run happens on every machine, including those whose kernel
# cannot start 32-bit programs (and so 32-bit Wine).
set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Cached, so that what runs the tests (./dev.sh, and its second Wine's check
# of its root) reads the loader from the tree: the one place that names it.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64 CACHE FILEPATH "The Wine loader that runs this tree's 64-bit programs")
