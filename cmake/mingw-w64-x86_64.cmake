# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 and the libraries that
# scripts/windows/build-deps puts into KOBELIN_WINDOWS_PREFIX (a cache variable or the
# environment variable of that name). Programs built here run through Wine where the build
# needs to run them (GoogleTest's test discovery).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: the win32 one has no std::thread.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT KOBELIN_WINDOWS_PREFIX)
    set(KOBELIN_WINDOWS_PREFIX "$ENV{KOBELIN_WINDOWS_PREFIX}")
endif()
if(NOT KOBELIN_WINDOWS_PREFIX)
    message(FATAL_ERROR "Set KOBELIN_WINDOWS_PREFIX to the prefix scripts/windows/build-deps printed")
endif()
set(KOBELIN_WINDOWS_PREFIX "${KOBELIN_WINDOWS_PREFIX}" CACHE PATH
    "The cross-built Windows libraries")
# try_compile projects read this file again and need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOBELIN_WINDOWS_PREFIX)

# Libraries, headers and CMake packages come only from the prefix (the compiler still finds its
# own Windows import libraries): the host's would leak Linux headers into the build. Programs
# (moc, pkg-config) are the host's.
set(CMAKE_FIND_ROOT_PATH "${KOBELIN_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${KOBELIN_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run" "${KOBELIN_WINDOWS_PREFIX}")
