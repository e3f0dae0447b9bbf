# Installation layout and the Debian package, fed from the project's own variables.
include(GNUInstallDirs)

install(TARGETS quorell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorell)
install(FILES docs/quorell.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME quorell)
set(CPACK_PACKAGE_VENDOR "The Quorell developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "colour-code calculator for four-band resistors")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorell turns the four colour bands of a resistor into its resistance and tolerance,\n\
and a value into the four colours, exactly or rounded to the E12 series.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Appended to what shlibdeps finds: the face every text is drawn in, asked for by name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# A reserved domain: the project has no address of its own to give.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quorell developers <maintainers@quorell.invalid>")
set(CPACK_STRIP_FILES ON)
include(CPack)
