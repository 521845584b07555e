# The C libraries of the Windows x64 build, from the prefix that
# scripts/windows-deps prints, as static imported targets:
#
#   EXPAT::EXPAT      Expat (XML_STATIC); find_package(EXPAT) finds the same
#   OpenSSL::Crypto   libcrypto, built without its CAPI engine and sockets
#                     (no CRYPT32 or WS2_32); find_package(OpenSSL 3) finds
#                     the same
#   suite_libzip      libzip, with zlib and Windows' own crypto (bcrypt)
#   suite_cairo       cairo with its win32 surface and font back ends, PNG
#                     through libpng (CAIRO_WIN32_STATIC_BUILD)
#   suite_png, suite_pixman, suite_zlib   what these two use
#
# zlib is MinGW's static library from Debian's libz-mingw-w64-dev, never
# its import library. Programs are linked -static by the Windows build.
include_guard(GLOBAL)

set(SUITE_WINDOWS_DEPS_PREFIX "" CACHE PATH "Prefix of the Windows builds of the C libraries")
set(_versions ${CMAKE_CURRENT_LIST_DIR}/windows-deps.versions)
if(NOT EXISTS "${SUITE_WINDOWS_DEPS_PREFIX}/windows-deps.versions")
  message(FATAL_ERROR "SUITE_WINDOWS_DEPS_PREFIX ('${SUITE_WINDOWS_DEPS_PREFIX}') is not a prefix "
                      "built by scripts/windows-deps; pass -DSUITE_WINDOWS_DEPS_PREFIX=$(scripts/windows-deps | tail -n1)")
endif()
file(READ "${SUITE_WINDOWS_DEPS_PREFIX}/windows-deps.versions" _built)
file(READ "${_versions}" _wanted)
if(NOT _built STREQUAL _wanted)
  message(FATAL_ERROR "${SUITE_WINDOWS_DEPS_PREFIX} was built from other versions than "
                      "${_versions}; run scripts/windows-deps for the current prefix")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_versions})

set(_lib ${SUITE_WINDOWS_DEPS_PREFIX}/lib)
set(_include ${SUITE_WINDOWS_DEPS_PREFIX}/include)

# _suite_static_library(TARGET FILE [INCLUDE dirs] [DEFINES defs] [LINK libs])
function(_suite_static_library target file)
  cmake_parse_arguments(arg "" "" "INCLUDE;DEFINES;LINK" ${ARGN})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing; rebuild the prefix with scripts/windows-deps")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${file}
    INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDE}"
    INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${arg_LINK}")
endfunction()

_suite_static_library(suite_zlib /usr/x86_64-w64-mingw32/lib/libz.a)

_suite_static_library(EXPAT::EXPAT ${_lib}/libexpat.a INCLUDE ${_include} DEFINES XML_STATIC)
set(EXPAT_INCLUDE_DIR ${_include} CACHE PATH "" FORCE)
set(EXPAT_LIBRARY ${_lib}/libexpat.a CACHE FILEPATH "" FORCE)

_suite_static_library(OpenSSL::Crypto ${_lib}/libcrypto.a INCLUDE ${_include})
set(OPENSSL_ROOT_DIR ${SUITE_WINDOWS_DEPS_PREFIX})
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(OPENSSL_INCLUDE_DIR ${_include} CACHE PATH "" FORCE)
set(OPENSSL_CRYPTO_LIBRARY ${_lib}/libcrypto.a CACHE FILEPATH "" FORCE)

_suite_static_library(suite_libzip ${_lib}/libzip.a INCLUDE ${_include}
                      LINK suite_zlib bcrypt advapi32)

_suite_static_library(suite_png ${_lib}/libpng16.a INCLUDE ${_include}/libpng16 LINK suite_zlib)
_suite_static_library(suite_pixman ${_lib}/libpixman-1.a INCLUDE ${_include}/pixman-1)
# ssp: cairo is built with _FORTIFY_SOURCE, whose checked calls live there.
_suite_static_library(suite_cairo ${_lib}/libcairo.a INCLUDE ${_include}/cairo
                      DEFINES CAIRO_WIN32_STATIC_BUILD
                      LINK suite_pixman suite_png suite_zlib gdi32 msimg32 ssp)
