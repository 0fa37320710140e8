# Cross-build for Windows x86-64 with Debian's MinGW-w64 (the posix thread model, which
# std::thread needs). Dependencies come from TAMBRIK_WIN_PREFIX, built by
# tools/build-deps.sh windows. Tests run under Wine through the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_AR ${mingw_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "")

# Sub-builds (try_compile, the dependencies' own builds) see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAMBRIK_WIN_PREFIX)
if(NOT TAMBRIK_WIN_PREFIX AND DEFINED ENV{TAMBRIK_WIN_PREFIX})
    set(TAMBRIK_WIN_PREFIX $ENV{TAMBRIK_WIN_PREFIX})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${TAMBRIK_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No runtime DLLs beside the .exe: libgcc, libstdc++ and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(TAMBRIK_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TAMBRIK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TAMBRIK_WINE})
endif()
