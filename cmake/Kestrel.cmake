# Helpers shared by the targets of this tree.

# A GUI program: Unicode programs enter through wWinMain.
function(kestrel_gui_program target)
  cmake_parse_arguments(ARG "UNICODE" "" "" ${ARGN})
  target_link_options(${target} PRIVATE -mwindows)
  if(ARG_UNICODE)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()

# The code that only the tests run (the stand-ins, the tests, the
# benchmarks) compiles in the test trees each target's sources as one, a
# unity build: the standard library and GoogleTest are parsed once a target,
# not once a file. Each such folder says so for itself, at its top, so that
# no folder of the product's becomes one by where it stands; the product's
# code compiles file by file, as it ships. A target whose files name
# something of their own alike says UNITY_BUILD OFF.
macro(kestrel_unity_build)
  set(CMAKE_UNITY_BUILD ${KESTREL_TESTS})
endmacro()

# The .def file of an outside library for this architecture: 32-bit
# __stdcall names carry their @n decoration, 64-bit names have none.
function(kestrel_def_file name out_var)
  set(def ${CMAKE_SOURCE_DIR}/common/${name}.def)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    file(READ ${def} text)
    # Only the decoration that follows a name goes; the "@n" ordinals stay.
    string(REGEX REPLACE "([A-Za-z0-9_])@[0-9]+" "\\1" text "${text}")
    set(def ${CMAKE_BINARY_DIR}/def/${name}.def)
    file(WRITE ${def}.tmp "${text}")
    configure_file(${def}.tmp ${def} COPYONLY)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/common/${name}.def)
  set(${out_var} ${def} PARENT_SCOPE)
endfunction()

# Import library made from a .def file of common/ (dlltool -k strips the
# @n decoration so that named entries import by their plain names). dlltool
# names the library's symbols after the path it writes to, and the symbols
# travel into the programs' symbols files: it writes in lib/, by name only.
function(kestrel_import_library name)
  kestrel_def_file(${name} def)
  set(out ${CMAKE_BINARY_DIR}/lib/lib${name}_import.a)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_DLLTOOL} -k -d ${def} -l lib${name}_import.a
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/lib
    DEPENDS ${def}
    COMMENT "Import library for ${name}.dll")
  add_custom_target(${name}_implib DEPENDS ${out})
  add_library(${name}_import INTERFACE)
  target_link_libraries(${name}_import INTERFACE ${out})
  target_include_directories(${name}_import INTERFACE ${CMAKE_SOURCE_DIR}/common)
  add_dependencies(${name}_import ${name}_implib)
endfunction()

# The test trees compile the platform's headers once per character set and
# give them to every target of ours: parsing <windows.h> was most of a
# translation unit's time, and a tree has a hundred of them. The shipped
# tree compiles without: there every source still has to include what it
# uses. -Winvalid-pch (which CMake adds) with -Werror turns a header that a
# target cannot take, its flags differing from the donor's, into an error
# rather than a silent parse. The tests' own code, at -O1, takes the -O2
# header: GCC requires only that both optimise. Called once all targets
# exist.
function(kestrel_precompile_platform_headers)
  foreach(charset IN ITEMS ansi unicode)
    add_library(kestrel_platform_${charset} OBJECT ${CMAKE_SOURCE_DIR}/cmake/platform.cpp)
    target_precompile_headers(kestrel_platform_${charset} PRIVATE <windows.h>)
  endforeach()
  target_compile_definitions(kestrel_platform_unicode PRIVATE UNICODE _UNICODE)
  kestrel_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    if(target MATCHES "^kestrel_platform_" OR NOT sources MATCHES "\\.cpp(;|$)")
      continue()
    endif()
    kestrel_unicode_target(${target} unicode)
    if(unicode)
      target_precompile_headers(${target} REUSE_FROM kestrel_platform_unicode)
    else()
      target_precompile_headers(${target} REUSE_FROM kestrel_platform_ansi)
    endif()
  endforeach()
endfunction()

# The targets that the folders of this source tree define (GoogleTest's own
# are not among them).
function(kestrel_targets_below dir out_var)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${subdir} NORMALIZE ours)
    if(ours)
      kestrel_targets_below(${subdir} more)
      list(APPEND found ${more})
    endif()
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Whether a target compiles with UNICODE: its own definitions, or those
# that a target it links passes on, directly or through the targets that one
# links in turn.
function(kestrel_unicode_target target out_var)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  get_target_property(links ${target} LINK_LIBRARIES)
  while(links AND NOT "UNICODE" IN_LIST definitions)
    list(POP_FRONT links link)
    set(definitions)
    if(TARGET ${link})
      get_target_property(definitions ${link} INTERFACE_COMPILE_DEFINITIONS)
      get_target_property(passed ${link} INTERFACE_LINK_LIBRARIES)
      if(passed)
        list(APPEND links ${passed})
      endif()
    endif()
  endwhile()
  if("UNICODE" IN_LIST definitions)
    set(${out_var} ON PARENT_SCOPE)
  else()
    set(${out_var} OFF PARENT_SCOPE)
  endif()
endfunction()
