# What `cmake --install` puts in place: the kor and rez static libraries with
# their headers (under include/kor and include/rez, as the includes write
# them), a CMake package (kor::kor, kor::rez) and pkg-config files, the rez
# tool and the plug-in module. The host SDK stand-in and jnghost belong to the
# tests and are not installed; the Windows API stand-in goes along only as the
# archive kor's Windows code links, without its headers.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kor)

set_target_properties(kor PROPERTIES EXPORT_NAME kor)
set_target_properties(rez PROPERTIES EXPORT_NAME rez)
set(kor_export_targets kor rez)
if(TARGET win32stub)
  set_target_properties(win32stub PROPERTIES EXPORT_NAME win32stub OUTPUT_NAME kor_win32)
  list(APPEND kor_export_targets win32stub)
endif()
# Libraries found through pkg-config: the target that wraps each goes into the
# export set, and the package's config finds the module again by its name.
set(KOR_PKGCONFIG_DEPENDENCIES)
set(KOR_PC_MODULES_KOR)
set(KOR_PC_MODULES_REZ)
if(TARGET kor_oniguruma)
  list(APPEND kor_export_targets kor_oniguruma)
  list(APPEND KOR_PKGCONFIG_DEPENDENCIES KOR_ONIG)
  set(KOR_ONIG_PC_NAME oniguruma)
  list(APPEND KOR_PC_MODULES_KOR oniguruma)
endif()
if(TARGET rez_vorbis)
  list(APPEND kor_export_targets rez_vorbis)
  list(APPEND KOR_PKGCONFIG_DEPENDENCIES REZ_VORBIS)
  set(REZ_VORBIS_PC_NAME "ogg vorbis")
  list(APPEND KOR_PC_MODULES_REZ ogg vorbis)
endif()

install(TARGETS ${kor_export_targets}
  EXPORT korTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(part kor rez)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${part}/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${part}
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(EXPORT korTargets NAMESPACE kor:: DESTINATION ${KOR_INSTALL_CMAKEDIR})

# Oniguruma is kor's pkg-config dependency.
if(TARGET kor_oniguruma)
  list(APPEND KOR_PKGCONFIG_DEPENDENCIES KOR_ONIG)
  set(KOR_ONIG_PC_NAME oniguruma)
  list(APPEND KOR_PC_MODULES_KOR oniguruma)
endif()

# Dependencies found through pkg-config are recreated in the consumer's build.
set(KOR_CONFIG_EXTRA_DEPENDENCIES "")
foreach(module ${KOR_PKGCONFIG_DEPENDENCIES})
  string(APPEND KOR_CONFIG_EXTRA_DEPENDENCIES
    "find_dependency(PkgConfig)\npkg_check_modules(${module} REQUIRED IMPORTED_TARGET ${${module}_PC_NAME})\n")
endforeach()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/install/korConfig.cmake.in
  ${PROJECT_BINARY_DIR}/korConfig.cmake
  INSTALL_DESTINATION ${KOR_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/korConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/korConfig.cmake ${PROJECT_BINARY_DIR}/korConfigVersion.cmake
  DESTINATION ${KOR_INSTALL_CMAKEDIR})

# pkg-config: kor needs its Windows stand-in archive on POSIX; rez needs libjpeg
# and whatever further modules the loaders bring.
set(KOR_PC_EXTRA_LIBS "")
if(TARGET win32stub)
  set(KOR_PC_EXTRA_LIBS "-lkor_win32 -ldl")
endif()
list(JOIN KOR_PC_MODULES_KOR " " KOR_PC_REQUIRES)
list(JOIN KOR_PC_MODULES_REZ " " REZ_PC_REQUIRES)
set(REZ_PC_REQUIRES "libjpeg ${REZ_PC_REQUIRES}")
set(REZ_PC_EXTRA_LIBS "")
configure_file(${PROJECT_SOURCE_DIR}/cmake/install/kor.pc.in ${PROJECT_BINARY_DIR}/kor.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/install/rez.pc.in ${PROJECT_BINARY_DIR}/rez.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kor.pc ${PROJECT_BINARY_DIR}/rez.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET rez_tool)
  install(TARGETS rez_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET jng_plugin)
  install(TARGETS jng_plugin LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/jngplugin)
endif()
