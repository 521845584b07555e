# Windows x64 cross build with MinGW-w64 (posix threads: std::thread needs
# them). Programs built here run under Wine, also for test discovery.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SUITE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SUITE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SUITE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SUITE_MINGW_TRIPLE}-windres)

# Libraries, headers and packages come from the Windows dependency prefix
# and the MinGW sysroot only; build tools come from the host.
set(SUITE_WINDOWS_DEPS_PREFIX "" CACHE PATH "Prefix of the Windows builds of the C libraries")
set(CMAKE_FIND_ROOT_PATH ${SUITE_WINDOWS_DEPS_PREFIX} /usr/${SUITE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine with its own messages off; a run that Wine failed to start is made
# once more (see the script).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-test-run)
