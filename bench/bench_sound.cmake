# The sound benchmark's peers: libsndfile, libvorbisfile, and libvorbisenc to
# make its Ogg input; the rez tool runs against oggdec as a whole process.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SOUND REQUIRED IMPORTED_TARGET sndfile vorbisfile vorbisenc)
target_link_libraries(${name} PRIVATE PkgConfig::BENCH_SOUND)
if(TARGET rez_tool)
  target_compile_definitions(${name} PRIVATE REZ_TOOL_PATH="$<TARGET_FILE:rez_tool>")
  add_dependencies(${name} rez_tool)
endif()
# The sound fixtures come from the tests' support header, which finds its own
# helpers in tests/common.
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
