# Install layout (GNU directories under any prefix) and the Debian package.
#
#   cmake --install build --prefix DIR    the game, its files, menu entry, icon, manual
#   cd build && cpack -G DEB              quillmere_<version>_<arch>.deb
#
# The installed game finds <datadir>/quillmere relative to its own folder, so
# both work wherever they are unpacked.

# The icon in the hicolor sizes, painted by the asset generator.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/icons/hicolor/.stamp
  COMMAND quillmere-assetgen --icons ${PROJECT_BINARY_DIR}/icons/hicolor
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/icons/hicolor/.stamp
  DEPENDS quillmere-assetgen
  COMMENT "Painting the icon into icons/hicolor/")
add_custom_target(quillmere_icons ALL DEPENDS ${PROJECT_BINARY_DIR}/icons/hicolor/.stamp)

configure_file(${CMAKE_CURRENT_LIST_DIR}/quillmere.6.in ${PROJECT_BINARY_DIR}/quillmere.6 @ONLY)

install(TARGETS quillmere RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/resources/ DESTINATION ${QUILLMERE_DATADIR}/resources
  PATTERN .stamp EXCLUDE)
install(FILES "${PROJECT_SOURCE_DIR}/Shader/mult light blinn.vert" "${PROJECT_SOURCE_DIR}/Shader/mult light blinn.frag"
  DESTINATION ${QUILLMERE_DATADIR}/Shader)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/quillmere.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
  PATTERN .stamp EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/quillmere.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillmere developers <quillmere@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "push a cube through a lit, shadowed 3D level")
set(CPACK_PACKAGE_DESCRIPTION
  "Steer a cube with the arrow keys through one fixed level, pushed by forces and\n moved by a physics engine, past seven lights with shadows to the goal line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the packages of the libraries the game links (GLFW,
# GLEW, Bullet, Assimp, DevIL, the GL loader's libOpenGL and libGLX, the C++
# runtime) with their versions; libglx0 in turn brings a GL driver.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
