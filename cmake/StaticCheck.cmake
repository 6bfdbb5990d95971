# Checks of the sources themselves, run on the host: clang-tidy over every
# translation unit of the two programs and their framework, and clang-format
# over the sources. Neither depends on the width the tree is built for, so
# only the 64-bit test tree registers them: they run once per ./dev.sh test.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  return()
endif()

set(KESTREL_STATIC_CHECK ${CMAKE_SOURCE_DIR}/tools/static-check)

# clang-tidy reads the compiler calls from compile_commands.json. A file
# checked clean keeps a stamp and is not parsed again while its preprocessed
# text stays the same: a run with no stamps takes minutes, a later one
# seconds. A first run keeps every core busy for minutes, so it runs at the
# lowest priority (tidy.py lowers its own), beside the Wine tests: they
# mostly wait on timers and windows, and take the cores when they need them.
# Its COST makes ctest start it first, and ./dev.sh gives ctest a slot
# beyond the lanes for it.
# Label "sources": the checks read the sources and the compile commands that
# configure writes, nothing built (./dev.sh test builds nothing for them).
add_test(NAME static_check COMMAND python3 ${KESTREL_STATIC_CHECK}/tidy.py ${CMAKE_BINARY_DIR})
set_tests_properties(static_check PROPERTIES
  REQUIRED_FILES ${CMAKE_BINARY_DIR}/compile_commands.json
  TIMEOUT 1800 COST 300 LABELS sources)

add_test(NAME format_check COMMAND bash ${KESTREL_STATIC_CHECK}/format.sh)
set_tests_properties(format_check PROPERTIES TIMEOUT 120 LABELS sources)
