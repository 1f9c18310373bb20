# What the Windows build (MinGW-w64, see cmake/toolchains/) does differently.
# The real <windows.h> and kernel32 take the place of platform/win32, which is
# neither built nor on any include path: the interface target win32stub names
# the real API here (kernel32 comes with every link), so the targets that link
# the stand-in elsewhere link the system here.
add_library(win32stub INTERFACE)

# No runtime DLLs of the compiler: libgcc, libstdc++ and winpthread are linked
# into every program and module, so the plug-in depends only on system DLLs and
# hostsdk.dll, and each module keeps its own C++ runtime (and its own operator
# new) to itself.
if(MINGW AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_link_options(-static)
elseif(MINGW)
  # i686 unwinds with DWARF-2 tables, which one unwinder per module cannot follow
  # into another module: an exception leaving a DLL would end the program. The
  # 32-bit build therefore shares the compiler's unwinder DLL (and the thread
  # library it needs), copied beside the programs; the C++ library stays linked in.
  add_link_options(-static-libstdc++ -shared-libgcc)
  foreach(runtime libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
      OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(EXISTS ${runtime_path})
      file(COPY ${runtime_path} DESTINATION ${PROJECT_BINARY_DIR}/bin)
    endif()
  endforeach()
endif()

# Programs and DLLs in one folder, as Windows finds a program's DLLs beside it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# Tests run under the emulator (CMAKE_CROSSCOMPILING_EMULATOR, a Wine wrapper),
# one process per test executable: see kor_add_gtest.

# libmng, the tests' second JNG reader, is linked by its plain name; here it is
# the static library of the dependency prefix, with what it needs after it.
add_library(mng STATIC IMPORTED GLOBAL)
set_target_properties(mng PROPERTIES
  IMPORTED_LOCATION ${KOR_WINDOWS_DEPS}/lib/libmng.a
  INTERFACE_INCLUDE_DIRECTORIES ${KOR_WINDOWS_DEPS}/include
  INTERFACE_LINK_LIBRARIES "${KOR_WINDOWS_DEPS}/lib/libjpeg.a;${KOR_WINDOWS_DEPS}/lib/libz.a")
