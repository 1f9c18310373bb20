# The one place that finds Oniguruma, the regular-expression engine behind
# kor's URegex. Everything that needs the engine (kor itself, the tests'
# oracle, the text benchmark) links the target kor_oniguruma defined here, so
# a build for another platform (a cross build that compiles the engine
# itself) changes this file only.
if(TARGET kor_oniguruma)
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(KOR_ONIG REQUIRED IMPORTED_TARGET oniguruma)
add_library(kor_oniguruma INTERFACE)
# The shared engine also exports the POSIX names regcomp, regexec and regfree
# (its compatibility layer). In a program that links it, whichever library
# comes first among the program's needed libraries serves those names, so the
# C library is named first: the program's POSIX calls (GoogleTest's, for
# instance) stay with the C library, and the sanitizers' regexec interceptor,
# which always calls the C library's, never meets an expression compiled by
# the engine's regcomp. (Handed to the linker directly: the compiler driver
# would move a plain -lc to the end.)
if(UNIX AND NOT APPLE)
  target_link_libraries(kor_oniguruma INTERFACE "-Wl,--push-state,--no-as-needed,-lc,--pop-state")
endif()
target_link_libraries(kor_oniguruma INTERFACE PkgConfig::KOR_ONIG)
