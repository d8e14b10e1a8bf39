# Helpers that keep the per-folder CMake files short.

# kx_library(NAME <target> DEPS <targets...> [SUBDIRS <folders...>])
# A static library of every .cpp in the calling folder (headers beside them), plus those of the
# subfolders named by SUBDIRS, which belong to the same library.
# The include root is src/, so code includes "platform/gfx/image.h".
function(kx_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;SUBDIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(folder IN LISTS ARG_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  if(NOT sources MATCHES "\\.cpp")
    # A folder that has no sources yet is a header-only interface library.
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${ARG_NAME} STATIC ${sources})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
  kx_precompile(${ARG_NAME})
  kx_collect_library_files(${ARG_NAME} ${sources})
endfunction()

# kx_file_units(<list-var> FILES <files...>)
# With KX_FILE_CHECK, sets <list-var> to the units that compile each file of FILES on its own: every source
# file as it is, and for each header without a source file of its own (the .cpp of the same name beside it) a
# unit written here that includes it twice and nothing else. Compiled one at a time, a file that leans on what
# was included before it fails. A header with a source file of its own needs no unit: that file includes it
# before anything else (the headers_first check holds every file to it, and to #pragma once in every header).
function(kx_file_units out)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  set(units "")
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(file MATCHES "\\.cpp$")
      list(APPEND units ${file})
      continue()
    endif()
    string(REGEX REPLACE "\\.h$" ".cpp" own_source ${file})
    if(NOT file MATCHES "\\.h$" OR EXISTS ${own_source})
      continue()
    endif()
    file(RELATIVE_PATH included ${PROJECT_SOURCE_DIR}/src ${file})
    string(MAKE_C_IDENTIFIER ${included} unit_name)
    set(unit ${PROJECT_BINARY_DIR}/header_check/${unit_name}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${included}\"\n#include \"${included}\"\n")
    list(APPEND units ${unit})
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# kx_file_check_options(<target> LIKE <targets...>)
# The options of a target whose units compile each file of the targets LIKE on its own: with the include
# folders and definitions those targets compile their files with, one at a time (no unity, which would hide
# exactly the faults looked for), without moc, optimisation, the sanitizers' instrumentation or code at all,
# which have no bearing on what a file includes.
function(kx_file_check_options target)
  cmake_parse_arguments(ARG "" "" "LIKE" ${ARGN})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  foreach(like IN LISTS ARG_LIKE)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${like},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${like},COMPILE_DEFINITIONS>)
  endforeach()
  target_compile_options(${target} PRIVATE -O0 -fno-sanitize=all)
  # Parsed and checked only, without code (cmake/check_only.sh).
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/check_only.sh)
endfunction()

# kx_check_files(<target> LIKE <target> LINK <targets...> FILES <files...>)
# With KX_FILE_CHECK, compiles each file of FILES on its own (kx_file_units) as the target LIKE compiles them,
# with the usage requirements of LINK, without precompiled headers. For the few files of a module.
function(kx_check_files target)
  if(NOT KX_FILE_CHECK)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LIKE" "LINK;FILES" ${ARGN})
  kx_file_units(units FILES ${ARG_FILES})
  if(NOT units)
    return()
  endif()
  add_library(${target} OBJECT ${units})
  kx_file_check_options(${target} LIKE ${ARG_LIKE})
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
endfunction()

# With KX_FILE_CHECK, gathers the files of a library, to be checked together with every other library's by
# kx_check_library_files.
function(kx_collect_library_files library)
  if(NOT KX_FILE_CHECK)
    return()
  endif()
  kx_file_units(units FILES ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KX_LIBRARY_FILE_UNITS ${units})
  set_property(GLOBAL APPEND PROPERTY KX_LIBRARY_FILE_LINKS ${library})
endfunction()

# Compiles the files that kx_collect_library_files gathered, each in a unit of its own, as one target that
# sees every library with the include folders and definitions each library's own files are compiled with:
# with KX_PCH (the default) over one precompiled copy of the common system and Qt headers, which parsing anew
# for each of several hundred files would otherwise take most of the time. That hides a file's missing include
# of one of those few system and Qt headers, as every build with KX_PCH does; configure with -DKX_PCH=OFF for
# the strict check.
function(kx_check_library_files target)
  if(NOT KX_FILE_CHECK)
    return()
  endif()
  get_property(units GLOBAL PROPERTY KX_LIBRARY_FILE_UNITS)
  get_property(libraries GLOBAL PROPERTY KX_LIBRARY_FILE_LINKS)
  add_library(${target} OBJECT ${units})
  kx_file_check_options(${target} LIKE ${libraries})
  target_link_libraries(${target} PRIVATE ${libraries})
  kx_precompile(${target})
endfunction()

# Precompiles the common system and Qt headers of a target with many source files (KX_PCH).
function(kx_precompile target)
  if(KX_PCH)
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled.h)
  endif()
endfunction()

# kx_shared_precompiled_headers(<holder> <libraries...>)
# Many targets built alike (the test suites, the benchmarks, the fuzz targets) need not each precompile the
# same common headers, and those of a file or two would spend as long on it as it spares them; with KX_PCH,
# <holder> precompiles them once, as seen by <libraries>, and kx_reuse_precompiled_headers(<target> <holder>)
# lets each of them use that copy (built with the same compile options as the holder).
function(kx_shared_precompiled_headers holder)
  if(KX_PCH)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${holder}.cpp
         CONTENT "// Only the precompiled header is built here.\n")
    add_library(${holder} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${holder}.cpp)
    set_target_properties(${holder} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${holder} PRIVATE ${ARGN})
    kx_precompile(${holder})
  endif()
endfunction()

function(kx_reuse_precompiled_headers target holder)
  if(KX_PCH)
    target_precompile_headers(${target} REUSE_FROM ${holder})
  endif()
endfunction()

# kx_test_cores(<tests...> WHOLE | HALF)
# How much of a processor a CTest entry keeps busy, in slots of the resource "half_cores" (two a core):
# WHOLE for an entry that computes, HALF for one that mostly waits (a desktop of its own with an X server, a
# window manager and a screen reader's bus). scripts/test runs CTest with two slots a core, so two entries
# that wait share a core while those that compute never outnumber the cores. Without a resource file (a plain
# `ctest -j`) the slots are ignored. Every entry declares its share; scripts/test fails on one that does not.
function(kx_test_cores)
  cmake_parse_arguments(ARG "WHOLE;HALF" "" "" ${ARGN})
  if(ARG_HALF)
    set_tests_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES RESOURCE_GROUPS "half_cores:1")
  else()
    set_tests_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES RESOURCE_GROUPS "half_cores:2")
  endif()
endfunction()

# kx_test_code_options(<target>)
# How test code compiles, the same for the suites and for the precompiled headers they share (which must be
# built as they are).
function(kx_test_code_options target)
  target_compile_options(${target} PRIVATE -O0)
  if(KX_FUZZ)
    # Only the libraries need the fuzzers' coverage counters; leaving them out of the test code saves a
    # sixth of its compile time.
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  if(KX_PCH)
    target_compile_definitions(${target} PRIVATE KX_PCH_TESTS)
  endif()
endfunction()

# kx_test_suite(NAME <executable> LABEL <label> DEPS <targets...> [GUI_ONLY] [SHARDS <n>] [TSAN_SHARDS <n>]
#               [ALONE <test patterns...>] [THREADED <files...>] [SESSION <script>] [TIMEOUT <s>]
#               [ALONE_TIMEOUT <s>])
# One GoogleTest executable of every .cpp in the calling folder, run through CTest with a label,
# so that `ctest -L <label>` runs one library's tests alone. Fixtures live beside the tests;
# KX_FIXTURES_DIR points at the calling folder's fixtures/ and KX_SOURCE_DIR at the project root.
# With KX_TEST_EACH on, every test case is its own CTest entry (and its own process). Otherwise the
# executable runs in SHARDS processes (default 1) through GoogleTest's sharding, which spares the
# start-up of a sanitized process and a Qt application per test case.
# GUI_ONLY suites run on a QGuiApplication and link no Widgets (the libraries below the widgets); the others
# run on a QApplication.
# THREADED names the files (globs allowed) whose tests start threads or drive code that does. A
# ThreadSanitizer build (KX_TSAN) builds each suite from those files alone, labelled "tsan", in TSAN_SHARDS
# processes (default 1), and builds a suite without THREADED files only when another target needs it.
# ALONE names GoogleTest patterns (Suite.Case, globs allowed) of long tests that run as CTest entries of their
# own, "<executable>/<pattern>", and are left out of the shards: one long test then neither holds up the
# others of its shard nor brings a shard near CTest's time limit on a machine with few cores.
# SESSION names a script that each CTest entry runs the program through (a desktop of its own), in place of
# the offscreen platform.
# TIMEOUT (the shards') and ALONE_TIMEOUT (each ALONE entry's) give long entries a time limit of their own in
# place of CTest's default: at least three times what they take on two cores beside other work, so that a
# sound run on a busy machine never comes near it.
# Every entry says how much of a processor it keeps busy (kx_test_cores): a whole one, or half for the SESSION
# entries, which mostly wait on their desktop.
# The test code itself is built without optimisation: it compiles much faster, and the time of a run
# is spent in the libraries, which keep the build's optimisation. The suites share two precompiled copies of
# the common headers (tests/CMakeLists.txt): one for the GUI_ONLY suites, one for the others.
function(kx_test_suite)
  cmake_parse_arguments(ARG "GUI_ONLY" "NAME;LABEL;SHARDS;TSAN_SHARDS;SESSION;TIMEOUT;ALONE_TIMEOUT"
                        "DEPS;THREADED;ALONE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources MATCHES "\\.cpp")
    return()
  endif()
  set(registered TRUE)
  set(exclude "")
  if(KX_TSAN)
    if(ARG_THREADED)
      list(TRANSFORM ARG_THREADED PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
      file(GLOB sources CONFIGURE_DEPENDS ${ARG_THREADED} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
      set(ARG_LABEL tsan)
      set(ARG_SHARDS ${ARG_TSAN_SHARDS})
    else()
      set(registered FALSE)
      set(exclude EXCLUDE_FROM_ALL)
    endif()
  endif()
  add_executable(${ARG_NAME} ${exclude} ${sources})
  if(ARG_GUI_ONLY)
    target_link_libraries(${ARG_NAME} PRIVATE kx_testsupport ${ARG_DEPS})
  else()
    target_link_libraries(${ARG_NAME} PRIVATE kx_testsupport_widgets ${ARG_DEPS})
  endif()
  target_compile_definitions(${ARG_NAME} PRIVATE
    KX_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    KX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  kx_test_code_options(${ARG_NAME})
  if(ARG_GUI_ONLY)
    kx_reuse_precompiled_headers(${ARG_NAME} kx_test_headers)
  else()
    kx_reuse_precompiled_headers(${ARG_NAME} kx_test_headers_widgets)
  endif()
  if(NOT registered)
    return()
  endif()
  if(KX_TEST_EACH AND NOT ARG_SESSION)
    gtest_discover_tests(${ARG_NAME}
      PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RESOURCE_GROUPS "half_cores:2"
      DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
    return()
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  set(rest_filter "")
  foreach(pattern IN LISTS ARG_ALONE)
    set(test_name ${ARG_NAME}/${pattern})
    add_test(NAME ${test_name} COMMAND ${ARG_NAME} --gtest_brief=1 --gtest_filter=${pattern})
    set_tests_properties(${test_name} PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    kx_test_cores(${test_name} WHOLE)
    if(ARG_ALONE_TIMEOUT)
      set_tests_properties(${test_name} PROPERTIES TIMEOUT ${ARG_ALONE_TIMEOUT})
    endif()
  endforeach()
  if(ARG_ALONE)
    list(JOIN ARG_ALONE ":" alone_patterns)
    set(rest_filter --gtest_filter=-${alone_patterns})
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test_name ${ARG_NAME})
    if(ARG_SHARDS GREATER 1)
      set(test_name ${ARG_NAME}/${shard})
    endif()
    if(ARG_SESSION)
      # The session script gives the program its platform (a real display) and skips with 77 where the
      # tools it needs are missing outside CI.
      add_test(NAME ${test_name} COMMAND ${ARG_SESSION} $<TARGET_FILE:${ARG_NAME}> --gtest_brief=1)
      set_tests_properties(${test_name} PROPERTIES LABELS ${ARG_LABEL} SKIP_RETURN_CODE 77
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
      kx_test_cores(${test_name} HALF)
    else()
      add_test(NAME ${test_name} COMMAND ${ARG_NAME} --gtest_brief=1 ${rest_filter})
      set_tests_properties(${test_name} PROPERTIES LABELS ${ARG_LABEL}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
      kx_test_cores(${test_name} WHOLE)
    endif()
    if(ARG_TIMEOUT)
      set_tests_properties(${test_name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
  endforeach()
endfunction()

# kx_fuzzer(NAME <target> SOURCE <file> DEPS <targets...>)
# A fuzz target is one file of plain functions: it has nothing for moc.
function(kx_fuzzer)
  cmake_parse_arguments(ARG "" "NAME;SOURCE" "DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCE})
  set_target_properties(${ARG_NAME} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  kx_reuse_precompiled_headers(${ARG_NAME} fuzz_common_headers)
endfunction()

# kx_module(NAME <target> FILE <name> FOR <library> SOURCES <files...> LIBS <libraries...>)
# A module "libkollage_<name>.so" that the program loads on first use (see src/images/program_modules.h):
# built into <build>/modules, where programs run inside the build tree find it, and installed under
# <libdir>/kollage. It links the outside libraries it needs and none of ours, whose state would otherwise
# exist twice in the process. Whatever links <library> (the library that loads it) gets the module built.
function(kx_module)
  cmake_parse_arguments(ARG "" "NAME;FILE;FOR" "SOURCES;LIBS" ${ARGN})
  include(GNUInstallDirs)
  add_library(${ARG_NAME} MODULE ${ARG_SOURCES})
  set_target_properties(${ARG_NAME} PROPERTIES OUTPUT_NAME kollage_${ARG_FILE} CXX_VISIBILITY_PRESET hidden
                                               LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/modules)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  # A module may call nothing of the C library itself (the ZIP module only forwards to minizip); Debian's
  # --as-needed would then leave libc out of its dependencies, which a shared object must name.
  target_link_options(${ARG_NAME} PRIVATE LINKER:--no-as-needed)
  add_dependencies(${ARG_FOR} ${ARG_NAME})
  # The module's own files; those of the library beside it are checked with the library.
  set(own_files ${ARG_SOURCES})
  list(FILTER own_files INCLUDE REGEX "/")
  kx_check_files(${ARG_NAME}_files LIKE ${ARG_NAME} LINK ${ARG_LIBS} FILES ${own_files})
  install(TARGETS ${ARG_NAME} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kollage)
endfunction()
