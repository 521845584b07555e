# suite_check_exports(TARGET NAME...): a test that the built shared library
# exports exactly the NAMEs (qualified names without parameter lists), so
# that every build offers the same interface.
find_program(SUITE_CXXFILT c++filt REQUIRED)
if(WIN32)
  find_program(SUITE_EXPORTS_TOOL ${SUITE_MINGW_TRIPLE}-objdump REQUIRED)
  set(SUITE_BINARY_FORMAT pe)
else()
  set(SUITE_EXPORTS_TOOL ${CMAKE_NM})
  set(SUITE_BINARY_FORMAT elf)
endif()

function(suite_check_exports target)
  if(SUITE_TESTS)
    string(REPLACE ";" "|" expected "${ARGN}")
    add_test(NAME ${target}.ExportsOnlyItsInterface
             COMMAND ${CMAKE_COMMAND} -DFORMAT=${SUITE_BINARY_FORMAT} -DTOOL=${SUITE_EXPORTS_TOOL}
                     -DCXXFILT=${SUITE_CXXFILT} -DFILE=$<TARGET_FILE:${target}>
                     -DEXPECTED=${expected} -P ${PROJECT_SOURCE_DIR}/cmake/check-exports.cmake)
  endif()
endfunction()
