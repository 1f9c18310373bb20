# The font benchmark compares with FreeType.
find_package(Freetype REQUIRED)
target_link_libraries(${name} PRIVATE Freetype::Freetype)
