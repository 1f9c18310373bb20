# The one place that finds libogg and libvorbis, the Ogg framing and Vorbis
# decoding behind rez's Ogg Vorbis loader. rez links the target rez_vorbis
# defined here, so a build for another platform (a cross build that compiles
# both libraries itself) changes this file only.
if(TARGET rez_vorbis)
  return()
endif()
find_package(PkgConfig REQUIRED)
# vorbis before ogg: the static libraries of the Windows build link in that order.
pkg_check_modules(REZ_VORBIS REQUIRED IMPORTED_TARGET vorbis ogg)
add_library(rez_vorbis INTERFACE)
target_link_libraries(rez_vorbis INTERFACE PkgConfig::REZ_VORBIS)
