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

# The libraries built with CMake (and the program, through their headers) would carry paths in
# the cache, under the building user's home, in the texts they make of their source files'
# names: the folder the prefix lies in is named "." instead. (The other libraries compile by relative paths, and
# OpenSSL writes its compiler flags into its DLL, so the flag is not theirs.)
get_filename_component(kobelin_windows_cache_key "${KOBELIN_WINDOWS_PREFIX}" DIRECTORY)
string(APPEND CMAKE_C_FLAGS_INIT " -ffile-prefix-map=${kobelin_windows_cache_key}=.")
string(APPEND CMAKE_CXX_FLAGS_INIT " -ffile-prefix-map=${kobelin_windows_cache_key}=.")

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
