# Fails unless the shared library FILE exports exactly the names EXPECTED
# ("|"-separated qualified names, parameter lists left out): run as a test
# with -DFORMAT=elf|pe -DTOOL=<nm|objdump> -DCXXFILT=... -DFILE=... -P.
cmake_minimum_required(VERSION 3.25)

if(FORMAT STREQUAL "pe")
  execute_process(COMMAND ${TOOL} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
else()
  execute_process(COMMAND ${TOOL} -D --defined-only ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${FILE}")
endif()

string(REPLACE "\n" ";" lines "${dump}")
set(symbols "")
set(in_table FALSE)
foreach(line IN LISTS lines)
  if(FORMAT STREQUAL "pe")
    # The export name table: "[Ordinal/Name Pointer] Table", then one
    # "\t[  n] name" line per export.
    if(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
      set(in_table TRUE)
    elseif(in_table AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
      list(APPEND symbols "${CMAKE_MATCH_1}")
    else()
      set(in_table FALSE)
    endif()
  elseif(line MATCHES "^[0-9a-fA-F]* +([A-Za-z]) +(.+)$")
    # GNU unique objects ("u") are statics of the standard library's header
    # templates that the ELF toolchain shares between modules, not interface.
    # clang makes such statics, the templates themselves and the type
    # information of standard and built-in types weak ("W", "V") and of the
    # standard library's default visibility: the same shared copies.
    set(kind "${CMAKE_MATCH_1}")
    set(symbol "${CMAKE_MATCH_2}")
    if(kind MATCHES "^[WV]$" AND
       symbol MATCHES "^_Z(T[ISV]|GV|Z)?[PKR]*(N?K?(St|Sa|Sb|Ss|9__gnu_cxx)|[a-z]$)")
      continue()
    endif()
    if(NOT kind STREQUAL "u")
      list(APPEND symbols "${symbol}")
    endif()
  endif()
endforeach()

set(names "")
if(symbols)
  execute_process(COMMAND ${CXXFILT} ${symbols} OUTPUT_VARIABLE demangled RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CXXFILT} failed")
  endif()
  string(REPLACE "\n" ";" demangled "${demangled}")
  foreach(name IN LISTS demangled)
    string(REGEX REPLACE "\\[abi:[^]]*\\]" "" name "${name}")
    string(REGEX REPLACE "\\(.*$" "" name "${name}")
    if(NOT name STREQUAL "")
      list(APPEND names "${name}")
    endif()
  endforeach()
endif()

string(REPLACE "|" ";" expected "${EXPECTED}")
list(SORT names)
list(REMOVE_DUPLICATES names)
list(SORT expected)
if(NOT names STREQUAL expected)
  list(JOIN names "\n  " have)
  list(JOIN expected "\n  " want)
  message(FATAL_ERROR "${FILE} exports\n  ${have}\nbut its interface is\n  ${want}")
endif()
message(STATUS "${FILE} exports its interface only")
