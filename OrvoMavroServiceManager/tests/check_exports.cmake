# Fails unless the built library FILE exports exactly the names in EXPECTED:
# run as a test with -DLISTER=<nm or objdump> -DCXXFILT=... -DWINDOWS=<bool>
# -DFILE=... -DEXPECTED=... -P. Names are compared demangled, with the
# platform's 16-bit text unit written WChar and its size type size_t.
if(WINDOWS)
  execute_process(COMMAND ${LISTER} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${dump}")
  string(REGEX MATCHALL "\t\\[ *[0-9]+] [^\n]+" entries "${table}")
  list(TRANSFORM entries REPLACE "^\t\\[ *[0-9]+] " "")
else()
  execute_process(COMMAND ${LISTER} -D --defined-only ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  string(REGEX MATCHALL "[^\n]+" lines "${dump}")
  set(entries "")
  foreach(line ${lines})
    string(REGEX REPLACE "^.* " "" name "${line}")
    # Template code of the standard library keeps the visibility its headers
    # give it; it is not part of the library's interface.
    if(NOT name MATCHES "^_Z(T[ISV]|GV|Z?N?K?)(St|Sa|Sb|Ss|Si|So|Sd|9__gnu_cxx)")
      list(APPEND entries "${name}")
    endif()
  endforeach()
endif()
if(NOT rc EQUAL 0 OR NOT entries)
  message(FATAL_ERROR "no exports listed for ${FILE}")
endif()

execute_process(COMMAND ${CXXFILT} ${entries} OUTPUT_VARIABLE demangled RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CXXFILT} failed")
endif()
if(WINDOWS)
  string(REPLACE "wchar_t" "WChar" demangled "${demangled}")
  string(REPLACE "unsigned long long" "size_t" demangled "${demangled}")
else()
  string(REPLACE "char16_t" "WChar" demangled "${demangled}")
  string(REPLACE "unsigned long" "size_t" demangled "${demangled}")
endif()
string(REGEX REPLACE "std::__cxx11::basic_string<([A-Za-z]+), std::char_traits<[A-Za-z]+>, std::allocator<[A-Za-z]+> >"
       "std::basic_string<\\1>" demangled "${demangled}")
string(REGEX MATCHALL "[^\n]+" actual "${demangled}")
list(SORT actual)

file(STRINGS ${EXPECTED} expected REGEX "^[^#]")
list(SORT expected)
if(NOT actual STREQUAL expected)
  string(REPLACE ";" "\n  " actualText "${actual}")
  string(REPLACE ";" "\n  " expectedText "${expected}")
  message(FATAL_ERROR "${FILE} exports\n  ${actualText}\nexpected\n  ${expectedText}")
endif()
