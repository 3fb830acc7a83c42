# What `make install` puts under the prefix (and the Debian package under /usr): both programs,
# the page, the manual pages, the desktop entry and its icon.
include(GNUInstallDirs)
set(HALCYONE_WEB_OUT ${CMAKE_SOURCE_DIR}/build-web CACHE PATH "The page that make web builds")

# The manual pages carry the version; gzip -n keeps them the same bytes from build to build.
set(installed_docs)
foreach(page halcyone.6 halcyone-render.1)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/man/${page}
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page})
  list(APPEND installed_docs ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
# The icon is drawn by the data builder from the opening's first title.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/halcyone.png
  COMMAND halcyone-build-data --icon ${CMAKE_BINARY_DIR}/halcyone.png
  DEPENDS halcyone-build-data)
add_custom_target(halcyone_docs ALL DEPENDS ${installed_docs} ${CMAKE_BINARY_DIR}/halcyone.png)

# The window program is the program file itself; the renderer finds it through the link that
# names it as the program opens it.
install(PROGRAMS ${CMAKE_BINARY_DIR}/halcyone.exe DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME halcyone)
install(TARGETS halcyone-render DESTINATION ${CMAKE_INSTALL_BINDIR})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/links)
file(CREATE_LINK ../../${CMAKE_INSTALL_BINDIR}/halcyone ${CMAKE_BINARY_DIR}/links/halcyone.exe SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/links/halcyone.exe DESTINATION ${CMAKE_INSTALL_DATADIR}/halcyone)
install(DIRECTORY ${HALCYONE_WEB_OUT}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/halcyone/web OPTIONAL)
install(FILES ${CMAKE_BINARY_DIR}/man/halcyone.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/man/halcyone-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/halcyone.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/halcyone.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
