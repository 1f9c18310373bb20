# The model benchmark reads the OBJ form with tinyobjloader.
find_package(tinyobjloader CONFIG REQUIRED)
target_link_libraries(${name} PRIVATE tinyobjloader::tinyobjloader)
