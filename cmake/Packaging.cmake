# Installation layout. The Debian package is built from these rules by debhelper (debian/).
include(GNUInstallDirs)

install(TARGETS quorell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorell)
install(FILES docs/quorell.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
