# Settings of the Windows x64 build (MinGW-w64), included by the top level.

if(SUITE_SANITIZE)
  message(FATAL_ERROR "The sanitizers are not available in the Windows build")
endif()

# Every binary carries its own C and C++ runtime, so it imports only system
# DLLs and runs on a machine without MinGW's DLLs.
add_link_options(-static)

# Unicode Windows calls; no min/max macros.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

# RapidJSON is header-only, but the system include folder must not reach a
# MinGW compile (its glibc headers break it): a folder that holds only a link
# to the RapidJSON headers stands in for it.
find_path(SUITE_RAPIDJSON_HEADERS rapidjson/document.h
          PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(SUITE_RAPIDJSON_DIR ${CMAKE_BINARY_DIR}/rapidjson-include)
file(MAKE_DIRECTORY ${SUITE_RAPIDJSON_DIR})
if(NOT EXISTS ${SUITE_RAPIDJSON_DIR}/rapidjson)
  file(CREATE_LINK ${SUITE_RAPIDJSON_HEADERS}/rapidjson ${SUITE_RAPIDJSON_DIR}/rapidjson SYMBOLIC)
endif()
include_directories(SYSTEM ${SUITE_RAPIDJSON_DIR})

# GoogleTest built from Debian's source tree with this toolchain; tests are
# listed through Wine when ctest runs, not at build time.
if(SUITE_TESTS)
  set(SUITE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${SUITE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# suite_check_imports(TARGET [ABSENT dll...]): a test that the built binary
# imports only system DLLs (no MinGW runtime DLL that a Windows machine
# lacks), and none of the DLLs named (without ".dll", any case).
find_program(SUITE_OBJDUMP ${SUITE_MINGW_TRIPLE}-objdump REQUIRED)
function(suite_check_imports target)
  cmake_parse_arguments(arg "" "" "ABSENT" ${ARGN})
  if(SUITE_TESTS)
    string(REPLACE ";" "," absent "${arg_ABSENT}")
    add_test(NAME ${target}.ImportsOnlySystemDlls
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${SUITE_OBJDUMP}
                     -DFILE=$<TARGET_FILE:${target}> -DABSENT=${absent}
                     -P ${PROJECT_SOURCE_DIR}/cmake/check-imports.cmake)
  endif()
endfunction()
