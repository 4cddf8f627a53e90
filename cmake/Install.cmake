# What an install puts where, and the packages made from it (cpack): a
# Debian package on Linux, a zip on Windows. The version comes from project().
# The folders are set in InstallLayout.cmake.

install(TARGETS bumpweld bumpweld-preview RUNTIME DESTINATION ${bumpweld_bin_dir})
# In the folder the tool looks in first: libexec/bumpweld, or beside it on Windows.
install(TARGETS texconv RUNTIME DESTINATION ${bumpweld_private_program_dir})
install(FILES README.md DESTINATION ${bumpweld_doc_dir})

# The pictures the README shows, at the same paths beside it, so its links
# hold in the installed copy and in the Windows zip; the list comes from the
# README's own links.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/README.md bumpweld_readme)
string(REGEX MATCHALL "!\\[[^]]*\\]\\([^)]+\\)" bumpweld_readme_pictures "${bumpweld_readme}")
foreach(picture IN LISTS bumpweld_readme_pictures)
  string(REGEX REPLACE "^.*\\(([^)]+)\\)$" "\\1" picture "${picture}")
  get_filename_component(folder ${picture} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${picture} DESTINATION ${bumpweld_doc_dir}/${folder})
endforeach()

if(NOT WIN32)
  # The manual page, with the version filled in and gzipped as Debian keeps them.
  configure_file(man/bumpweld.1 ${CMAKE_BINARY_DIR}/man/bumpweld.1 @ONLY)
  file(ARCHIVE_CREATE OUTPUT ${CMAKE_BINARY_DIR}/man/bumpweld.1.gz PATHS ${CMAKE_BINARY_DIR}/man/bumpweld.1
       FORMAT raw COMPRESSION GZip)
  install(FILES ${CMAKE_BINARY_DIR}/man/bumpweld.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME bumpweld)
set(CPACK_PACKAGE_VENDOR "Bumpweld")
set(CPACK_PACKAGE_CONTACT "Bumpweld developers <bumpweld@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns height maps into 3Dc (ATI2) normal maps")
set(CPACK_PACKAGE_DESCRIPTION
    "Bumpweld reads height maps (DDS, KTX2, TGA, PNG, JPEG, PCX, BMP and headerless R16, R8 and R32 terrain files), derives tangent-space normal maps with Sobel gradients and writes them as 3Dc (ATI2) DDS files with a full mip chain, the X and Y channels encoded by its own DXT5 compressor.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies worked out from the programs' own libraries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Bumpweld-${PROJECT_VERSION}-win64")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
# The packages hold the programs; the library is installed from the tree.
get_cmake_property(bumpweld_components COMPONENTS)
list(REMOVE_ITEM bumpweld_components development)
set(CPACK_COMPONENTS_ALL ${bumpweld_components})
# Packages of the listed components only, all in one package as before.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackPerGenerator.cmake)
include(CPack)
