# The PNG benchmark also decodes with spng (stb_image is header-only).
target_link_libraries(${name} PRIVATE spng)
