# Fails unless the binary FILE imports only DLLs that every Windows system
# has, or the suite's own Logging.dll, and none of the DLLs that ABSENT
# names (comma-separated, without ".dll"): run as a test with -DOBJDUMP=...
# -DFILE=... [-DABSENT=...] -P. A script gets old policies unless it asks:
# IN_LIST needs the newer ones.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${FILE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
set(system_dlls
  kernel32 user32 gdi32 advapi32 shell32 ole32 oleaut32 msvcrt ucrtbase ntdll
  ws2_32 crypt32 bcrypt msimg32 secur32 shlwapi comdlg32 comctl32 version
  imm32 setupapi cfgmgr32 dbghelp iphlpapi userenv winmm)
# The plug-in's logging library ships beside it.
set(suite_dlls logging)
string(TOLOWER "${ABSENT}" absent)
string(REPLACE "," ";" absent "${absent}")
set(imports "")
foreach(line ${lines})
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" name)
  string(REGEX REPLACE "\\.dll$" "" name "${name}")
  list(APPEND imports ${dll})
  if(name IN_LIST absent)
    message(FATAL_ERROR "${FILE} imports ${dll}, which it must not")
  endif()
  if(NOT name IN_LIST system_dlls AND NOT name MATCHES "^api-ms-win-" AND NOT name IN_LIST suite_dlls)
    message(FATAL_ERROR "${FILE} imports ${dll}, which is not a system DLL")
  endif()
endforeach()
if(NOT imports)
  message(FATAL_ERROR "no import table found in ${FILE}")
endif()
message(STATUS "${FILE} imports: ${imports}")
