# The host benchmark runs the plug-in's translators in process, over the host
# SDK stand-in, with the import and export modules compiled in (as the module
# tests do), and reads the same files with libmng.
target_sources(${name} PRIVATE
  ${PROJECT_SOURCE_DIR}/jng_plugin/JNGImporter.cpp
  ${PROJECT_SOURCE_DIR}/jng_plugin/JNGExporter.cpp
  ${PROJECT_SOURCE_DIR}/jng_plugin/InitializePlugin.cpp)
target_link_libraries(${name} PRIVATE kiln hostsdk mng)
# The writer's module record exists only in the test build of the plug-in.
target_compile_definitions(${name} PRIVATE JNG_PLUGIN_WITH_EXPORTER=1)
