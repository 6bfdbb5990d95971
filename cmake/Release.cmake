# The shipped tree builds a release: the same bytes from any clone, at any
# path, at any time, and programs without their debug information, which
# goes to a symbols file beside the build. The test trees keep theirs.
if(KESTREL_TESTS)
  function(kestrel_shipped_program target)
  endfunction()
  return()
endif()

# The time a release carries is its source's, never the clock's. In order:
# SOURCE_DATE_EPOCH when the caller sets it; the last commit's time; the
# time that `git archive` writes into cmake/source-date-epoch (the file says
# "$Format:%ct$" in a checkout, see .gitattributes); else none (0). A new
# commit configures the tree again, so the programs are linked again with
# its time.

# The checkout's own repository, if it is one (not one that holds it).
find_package(Git QUIET)
set(git_dir "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} rev-parse --show-toplevel --absolute-git-dir
                  OUTPUT_VARIABLE git_answer OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
  string(REPLACE "\n" ";" git_answer "${git_answer}")
  file(REAL_PATH ${CMAKE_SOURCE_DIR} source_dir)
  if(NOT git_failed AND git_answer MATCHES "^${source_dir};")
    list(GET git_answer 1 git_dir)
    # A commit, a checkout or a reset writes HEAD's log, or HEAD itself.
    foreach(moved IN ITEMS HEAD logs/HEAD)
      if(EXISTS ${git_dir}/${moved})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/${moved})
      endif()
    endforeach()
  endif()
endif()
set(commit_time "")
if(git_dir)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/source-date-epoch archived LIMIT_COUNT 1)
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(KESTREL_SOURCE_DATE $ENV{SOURCE_DATE_EPOCH})
  set(KESTREL_SOURCE_DATE_FROM "SOURCE_DATE_EPOCH")
elseif(commit_time MATCHES "^[0-9]+$")
  set(KESTREL_SOURCE_DATE ${commit_time})
  set(KESTREL_SOURCE_DATE_FROM "the last commit")
elseif(archived MATCHES "^[0-9]+$")
  set(KESTREL_SOURCE_DATE ${archived})
  set(KESTREL_SOURCE_DATE_FROM "the archive (cmake/source-date-epoch)")
else()
  set(KESTREL_SOURCE_DATE 0)
  set(KESTREL_SOURCE_DATE_FROM "nowhere (no SOURCE_DATE_EPOCH, commit or archive): the programs carry no time")
endif()
message(STATUS "Release time ${KESTREL_SOURCE_DATE}, from ${KESTREL_SOURCE_DATE_FROM}")
# For ./dev.sh release, which zips with this time and rebuilds with it.
set(KESTREL_SOURCE_DATE ${KESTREL_SOURCE_DATE} CACHE INTERNAL "The time the release carries")

# Every step that writes a PE header stamps it with SOURCE_DATE_EPOCH when
# it is set, and with the time it ran otherwise: the link, and objcopy for
# the symbols and the strip. The header's checksum then follows the rest.
set(KESTREL_SOURCE_DATE_ENV ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KESTREL_SOURCE_DATE})

# No path of this checkout or of this build in what is compiled: the debug
# information names the sources under /kestrel, as if the checkout were
# there and the build in its build/ folder (in gdb: set substitute-path
# /kestrel <checkout>). GCC tries the last map first, so the build's map,
# which may lie inside the checkout, comes last.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=/kestrel>
                    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=/kestrel/build>)

set(KESTREL_SYMBOLS ${CMAKE_BINARY_DIR}/symbols)

# A shipped program (called where it is defined): linked at the source's
# time, its debug information kept in symbols/<program>.debug, and itself
# stripped of every symbol, with a link to that file (name and checksum) so
# that a debugger or addr2line finds it beside the program.
function(kestrel_shipped_program target)
  set(program $<TARGET_FILE:${target}>)
  set(symbols ${KESTREL_SYMBOLS}/$<TARGET_FILE_NAME:${target}>.debug)
  set_target_properties(${target} PROPERTIES CXX_LINKER_LAUNCHER "${KESTREL_SOURCE_DATE_ENV}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTREL_SYMBOLS}
    COMMAND ${KESTREL_SOURCE_DATE_ENV} ${CMAKE_OBJCOPY} --only-keep-debug ${program} ${symbols}
    COMMAND ${KESTREL_SOURCE_DATE_ENV} ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${symbols} ${program}
    COMMENT "Symbols of ${target} to symbols/, the program stripped"
    VERBATIM)
endfunction()
