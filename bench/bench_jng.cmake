# The JNG benchmark reads the same files with libmng (no pkg-config module).
target_link_libraries(${name} PRIVATE mng)
