# Run by CPack on the staged files before it packs them. In a Debian package
# a game's program belongs in /usr/games (Debian policy 11.11); a plain
# install under any prefix keeps it in bin/. Both folders are siblings under
# the prefix, so the data search finds ../share/quillmere from either.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/quillmere")
list(LENGTH programs found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "DebLayout: expected one staged bin/quillmere under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}, found ${found}: ${programs}")
endif()
get_filename_component(binFolder "${programs}" DIRECTORY)
get_filename_component(prefix "${binFolder}" DIRECTORY)
file(MAKE_DIRECTORY "${prefix}/games")
file(RENAME "${programs}" "${prefix}/games/quillmere")
# The game is the only program: bin/ would be left empty.
file(GLOB left "${binFolder}/*")
if(NOT left)
  file(REMOVE_RECURSE "${binFolder}")
endif()
