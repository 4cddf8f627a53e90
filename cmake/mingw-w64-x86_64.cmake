# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers, in
# their POSIX-threads flavour (std::thread needs it with GCC 12).
#
# Libraries are looked up only among the compiler's own (zlib, from
# libz-mingw-w64-dev) and under BUMPWELD_WINDOWS_DEPS, the prefix into which
# scripts/windows-build.sh installs the Windows builds of libpng, libjpeg,
# libsquish and GoogleTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(BUMPWELD_WINDOWS_DEPS "" CACHE PATH "Prefix holding the Windows builds of the libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BUMPWELD_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${BUMPWELD_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: the C and C++ runtimes and winpthreads are
# linked in, and zlib's static library is taken over its import library.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(ZLIB_USE_STATIC_LIBS ON)
