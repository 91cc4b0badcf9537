# Helpers shared by every deliverable and test of the tree.

# A shared library delivered in bin/ (or a sub-folder of it): finds its
# neighbours through $ORIGIN, exports only what it marks for export.
function(velm_shared_library name)
  cmake_parse_arguments(ARG "" "SUBDIR;OUTPUT_NAME" "SOURCES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set(out ${VELM_BIN})
  set(rpath "$ORIGIN")
  if(ARG_SUBDIR)
    set(out ${VELM_BIN}/${ARG_SUBDIR})
  endif()
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${out}
    BUILD_RPATH "${rpath}"
    INSTALL_RPATH "${rpath}")
  # Sanitizer runtimes are linked into programs only, so shared libraries
  # leave their symbols undefined in that build.
  if(NOT VELM_SANITIZE AND NOT VELM_TSAN)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# A program delivered in bin/.
function(velm_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${VELM_BIN}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
endfunction()

# A GoogleTest unit test, built into tests/ and registered with CTest.
function(velm_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELM_TESTS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VELM_BIN=${VELM_BIN}" LABELS unit)
endfunction()

# A program that tests start themselves (a stand-in peer or host), built
# into tests/ beside the test programs but not one of them.
function(velm_test_helper name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELM_TESTS} VELM_TEST_HELPER ON)
endfunction()

# Every target defined in a source folder and the folders below it.
function(velm_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    velm_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Writes VelmTestPrograms.txt: every test program this configuration builds
# into tests/, one path a line. After a test run, tests/every_test_ran.py
# checks that each one ran, so that a test program which is built but was
# never registered with CTest (or is left out of the run) cannot pass
# unnoticed. Call once, after every component was added.
function(velm_write_test_program_list)
  velm_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(programs)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
    get_target_property(helper ${target} VELM_TEST_HELPER)
    get_target_property(optional ${target} EXCLUDE_FROM_ALL)
    if(type STREQUAL "EXECUTABLE" AND folder STREQUAL VELM_TESTS AND NOT helper AND NOT optional)
      list(APPEND programs "$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/VelmTestPrograms.txt CONTENT "$<JOIN:${programs},\n>\n")
endfunction()

# A libFuzzer target, run briefly by the test suite over its seeds. Every
# target is named one way: fuzz_<name>, its entry point the first source,
# <folder>/fuzz_<name>.cpp, and its seeds in <folder>/corpus/fuzz_<name>/.
function(velm_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  list(GET ARG_SOURCES 0 entry)
  get_filename_component(entryName ${entry} NAME_WE)
  get_filename_component(entryFolder ${CMAKE_CURRENT_SOURCE_DIR}/${entry} DIRECTORY)
  set(seeds ${entryFolder}/corpus/${name})
  if(NOT name MATCHES "^fuzz_[a-z0-9_]+$" OR NOT entryName STREQUAL name)
    message(FATAL_ERROR "fuzz target ${name}: named fuzz_<name>, its entry point the first source, ${name}.cpp")
  endif()
  if(NOT IS_DIRECTORY ${seeds})
    message(FATAL_ERROR "fuzz target ${name}: its seeds belong in ${seeds}")
  endif()
  if(NOT VELM_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELM_TESTS})
  set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            $<TARGET_FILE:${name}> -max_total_time=20 -timeout=5 -rss_limit_mb=1024
            -artifact_prefix=${work}/ ${work}/corpus ${seeds})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz
    FIXTURES_REQUIRED fuzz.${name}.dir)
  add_test(NAME fuzz.${name}.setup COMMAND ${CMAKE_COMMAND} -E make_directory ${work}/corpus)
  set_tests_properties(fuzz.${name}.setup PROPERTIES FIXTURES_SETUP fuzz.${name}.dir)
endfunction()
