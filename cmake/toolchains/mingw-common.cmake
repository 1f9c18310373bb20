# Cross build for Windows with Debian's MinGW-w64 compilers (the posix thread
# model). The including file sets KOR_MINGW_ARCH (x86_64 or i686). Libraries are
# looked up only in the prefix that scripts/windows-deps builds from Debian's
# source packages: KOR_WINDOWS_DEPS, else the environment variable of that name,
# else the script's default location outside the checkout.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KOR_MINGW_ARCH})
set(KOR_MINGW_TRIPLET ${KOR_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${KOR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KOR_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KOR_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KOR_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT KOR_WINDOWS_DEPS)
  if(DEFINED ENV{KOR_WINDOWS_DEPS} AND NOT "$ENV{KOR_WINDOWS_DEPS}" STREQUAL "")
    set(KOR_WINDOWS_DEPS "$ENV{KOR_WINDOWS_DEPS}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(KOR_WINDOWS_DEPS "$ENV{XDG_CACHE_HOME}/jngplugin/windows-deps/${KOR_MINGW_TRIPLET}")
  else()
    set(KOR_WINDOWS_DEPS "$ENV{HOME}/.cache/jngplugin/windows-deps/${KOR_MINGW_TRIPLET}")
  endif()
endif()
# Seen by try_compile's nested projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOR_WINDOWS_DEPS KOR_MINGW_ARCH)

set(CMAKE_FIND_ROOT_PATH /usr/${KOR_MINGW_TRIPLET} ${KOR_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config answers for the target: only the prefix's .pc files, paths as written.
set(ENV{PKG_CONFIG_LIBDIR} "${KOR_WINDOWS_DEPS}/lib/pkgconfig:${KOR_WINDOWS_DEPS}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
