# The glyph texture benchmark renders with FreeType as well.
find_package(Freetype REQUIRED)
target_link_libraries(${name} PRIVATE Freetype::Freetype)
