# Small helpers shared by the subdirectories.

# kor_test_build_settings(TARGET)
# The test sources are most of what a build compiles, and what they run is
# the libraries' code, which keeps the preset's options. So test programs
# carry line tables only (-g1: a failure's stack trace and the sanitizers'
# reports keep their files and lines) and, in the optimised builds, -O1
# rather than -O2; together they build in half the time.
function(kor_test_build_settings target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>
                                           $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endfunction()

# kor_test_paths(TARGET NAME PATH [NAME PATH]...)
# Paths a test program needs at run time, found there with
# testcommon::BuildPath("NAME") (tests/common/TestPaths.h); PATH may be a
# generator expression such as $<TARGET_FILE:tool>. They go into the program's
# own generated source, never onto a compile line: a compile line that names
# this checkout's folders differs in every clone and misses the compiler cache.
function(kor_test_paths target)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args key value)
    set_property(TARGET ${target} APPEND PROPERTY KOR_TEST_PATHS "    {\"${key}\", \"${value}\"},")
  endwhile()
endfunction()

# kor_add_gtest(NAME LABEL SOURCES sources... LIBS libs...)
# One GoogleTest executable registered with CTest under the given label.
function(kor_add_gtest name label)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KOR_TESTS OR KOR_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} testcommon GTest::gtest GTest::gtest_main)
  kor_test_build_settings(${name})
  set(paths_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_paths.cpp)
  file(GENERATE OUTPUT ${paths_source} CONTENT
"// Made by the build: the paths ${name} finds at run time.
#include \"TestPaths.h\"

const testcommon::BuildPathEntry testcommon::g_buildPaths[] = {
$<TARGET_GENEX_EVAL:${name},$<JOIN:$<TARGET_PROPERTY:${name},KOR_TEST_PATHS>,\n>>
    {nullptr, nullptr}};
")
  target_sources(${name} PRIVATE ${paths_source})
  kor_test_paths(${name} KOR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  if(CMAKE_CROSSCOMPILING)
    # Each start of a program under the emulator is slow: the whole executable
    # runs as one test, in one process, and reports only what fails.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES LABELS ${label}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  else()
    gtest_discover_tests(${name}
      PROPERTIES LABELS ${label}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# kor_add_gtest_glob(NAME LABEL PATTERN LIBS libs...)
# A test executable from every file of the current folder that matches PATTERN
# (nothing is defined while no file matches yet).
function(kor_add_gtest_glob name label pattern)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  if(srcs)
    kor_add_gtest(${name} ${label} SOURCES ${srcs} LIBS ${ARG_LIBS})
  endif()
endfunction()

# kor_tests_not_built_here(REASON sources...)
# Test sources this build leaves out on purpose (their peer libraries do not
# exist for the target): said once, and exempt from the check that every test
# source belongs to a target.
function(kor_tests_not_built_here reason)
  if(ARGN)
    message(STATUS "Tests not built here (${reason}):")
    foreach(src ${ARGN})
      get_filename_component(name ${src} NAME)
      message(STATUS "  ${name}")
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KOR_TESTS_NOT_BUILT ${ARGN})
  endif()
endfunction()

# kor_peers_missing_here(OUT REASON patterns...)
# In the Windows cross build the test peers of this machine (libsndfile,
# FreeType, giflib, stb_image, ImageMagick) do not exist: OUT becomes TRUE and
# the sources matching the patterns (relative to the current folder) are left
# out with the reason. Elsewhere OUT is FALSE and nothing changes.
function(kor_peers_missing_here out reason)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set(srcs)
    foreach(pattern ${ARGN})
      file(GLOB found ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
      list(APPEND srcs ${found})
    endforeach()
    kor_tests_not_built_here("${reason}" ${srcs})
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
