# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads) compilers.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DOUTBRIDGE_WINDOWS_PREFIXES="<Qt for Windows>;<SQLite for Windows>"
#
# scripts/windows-toolchain builds both prefixes; scripts/build-windows passes them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_outbridge_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_outbridge_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_outbridge_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_outbridge_triple}-windres)

# Libraries, headers and CMake packages come from the Windows side only, never from the
# build machine's /usr; programs (moc, rcc, uic, pkg-config) from the build machine.
set(OUTBRIDGE_WINDOWS_PREFIXES "" CACHE STRING "Folders holding the Windows builds of Qt and SQLite")
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OUTBRIDGE_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/${_outbridge_triple} ${OUTBRIDGE_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_PREFIX_PATH ${OUTBRIDGE_WINDOWS_PREFIXES})
