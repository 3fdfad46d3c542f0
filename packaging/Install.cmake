# Install layout (GNU directories under any prefix) and the Debian package.
#
#   cmake --install build --prefix DIR    the game, its files, menu entry, listing, icon, manual
#   cd build && cpack -G DEB              quillmere_<version>_<arch>.deb
#
# The installed game finds <datadir>/quillmere relative to its own folder, so
# both work wherever they are unpacked. The package differs from an install
# only in the program's folder: /usr/games (DebLayout.cmake).

# The name software centres and desktops know the game by: the desktop
# file's name and the AppStream id. Reverse DNS of the project's domain:
# appstreamcli refuses a listing whose id is not, and software centres match
# the listing to the desktop file by that name.
set(QUILLMERE_APP_ID org.quillmere.Quillmere)
set(QUILLMERE_CONTACT "Quillmere developers <developers@quillmere.org>")
set(QUILLMERE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/quillmere)

# The icon in the hicolor sizes, painted by the asset generator.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/icons/hicolor/.stamp
  COMMAND quillmere-assetgen --icons ${PROJECT_BINARY_DIR}/icons/hicolor
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/icons/hicolor/.stamp
  DEPENDS quillmere-assetgen
  COMMENT "Painting the icon into icons/hicolor/")
add_custom_target(quillmere_icons ALL DEPENDS ${PROJECT_BINARY_DIR}/icons/hicolor/.stamp)

configure_file(${CMAKE_CURRENT_LIST_DIR}/quillmere.6.in ${PROJECT_BINARY_DIR}/quillmere.6 @ONLY)
set(QUILLMERE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
configure_file(${CMAKE_CURRENT_LIST_DIR}/${QUILLMERE_APP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/${QUILLMERE_APP_ID}.metainfo.xml @ONLY)

# The manual and the changelog go out compressed, as Debian wants them: -9
# and -n (no name, no time stamp), so every build makes the same bytes.
find_program(QUILLMERE_GZIP gzip REQUIRED)
foreach(pair "${PROJECT_BINARY_DIR}/quillmere.6|quillmere.6.gz" "${CMAKE_CURRENT_LIST_DIR}/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 plain)
  list(GET pair 1 packed)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/${packed}
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${QUILLMERE_GZIP} ${plain} ${PROJECT_BINARY_DIR}/${packed}
    DEPENDS ${plain}
    COMMENT "Compressing ${packed}"
    VERBATIM)
endforeach()
add_custom_target(quillmere_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/quillmere.6.gz ${PROJECT_BINARY_DIR}/changelog.gz)

install(TARGETS quillmere RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/resources/ DESTINATION ${QUILLMERE_DATADIR}/resources
  PATTERN .stamp EXCLUDE)
install(FILES "${PROJECT_SOURCE_DIR}/Shader/mult light blinn.vert" "${PROJECT_SOURCE_DIR}/Shader/mult light blinn.frag"
  DESTINATION ${QUILLMERE_DATADIR}/Shader)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QUILLMERE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/${QUILLMERE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
  PATTERN .stamp EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/quillmere.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The licence in Debian's machine-readable copyright format, which holds the
# whole text of LICENSE, and the changelog.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${QUILLMERE_DOCDIR})

set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUILLMERE_CONTACT}")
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
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebLayout.cmake)
include(CPack)
