# The engine as a library for other programs: its static libraries, the
# headers of every library its own headers reach, a CMake package
# (find_package(Bumpweld) gives Bumpweld::engine) and a pkg-config file.
# `cmake --install` puts them in the prefix; they are the "development"
# component, which the packages of the programs (cpack) leave out.
include(CMakePackageConfigHelpers)

# Bottom-up, as the linker wants them last-first; each is Bumpweld::<name>.
set(bumpweld_library_targets
  bumpweld_engine:engine
  bumpweld_image_formats:image_formats
  bumpweld_normals:normals
  bumpweld_encode:encode
  bumpweld_containers:containers
  bumpweld_image:image
  bumpweld_system:system
  bumpweld_bytes:bytes
  bumpweld_warnings:warnings
)
set(targets)
set(pkg_libs)
foreach(pair IN LISTS bumpweld_library_targets)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 target)
  list(GET pair 1 name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  list(APPEND targets ${target})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    string(APPEND pkg_libs " -l${target}")
  endif()
endforeach()
install(TARGETS ${targets} EXPORT BumpweldTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
# The folders whose headers the engine's headers include, kept as they are
# named in includes ("engine/Engine.h").
foreach(folder bytes system image containers normals encode engine)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/bumpweld/${folder}
          COMPONENT development FILES_MATCHING PATTERN "*.h")
endforeach()

# The optional readers' libraries, for the package file and for pkg-config.
set(BUMPWELD_CONFIG_DEPENDENCIES)
if(BUMPWELD_WITH_OPENEXR)
  string(APPEND BUMPWELD_CONFIG_DEPENDENCIES "find_dependency(OpenEXR)\n")
endif()
if(BUMPWELD_WITH_TIFF)
  string(APPEND BUMPWELD_CONFIG_DEPENDENCIES "find_dependency(TIFF)\n")
endif()
set(bumpweld_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Bumpweld)
install(EXPORT BumpweldTargets NAMESPACE Bumpweld:: DESTINATION ${bumpweld_cmake_dir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/BumpweldConfig.cmake.in
  ${CMAKE_BINARY_DIR}/BumpweldConfig.cmake INSTALL_DESTINATION ${bumpweld_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/BumpweldConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/BumpweldConfig.cmake ${CMAKE_BINARY_DIR}/BumpweldConfigVersion.cmake
        DESTINATION ${bumpweld_cmake_dir} COMPONENT development)

string(STRIP "${pkg_libs}" BUMPWELD_PKG_LIBS)
set(BUMPWELD_PKG_REQUIRES)
if(BUMPWELD_WITH_OPENEXR)
  list(APPEND BUMPWELD_PKG_REQUIRES OpenEXR)
endif()
if(BUMPWELD_WITH_TIFF)
  list(APPEND BUMPWELD_PKG_REQUIRES libtiff-4)
endif()
list(JOIN BUMPWELD_PKG_REQUIRES ", " BUMPWELD_PKG_REQUIRES)
configure_file(${PROJECT_SOURCE_DIR}/cmake/bumpweld.pc.in ${CMAKE_BINARY_DIR}/bumpweld.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/bumpweld.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
