# The GIF and Radiance benchmark decodes and writes GIFs with giflib.
target_link_libraries(${name} PRIVATE gif m)
