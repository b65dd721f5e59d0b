# make package: a Debian package of lumo-pack (with the stub and the manual page) on Linux, a zip
# of lumo-pack.exe, lumo.exe and the README on Windows.
set(CPACK_PACKAGE_NAME lumo-pack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumo")
set(CPACK_PACKAGE_CONTACT "Lumo developers <lumo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds Lumo self-extracting archives for Windows")
set(CPACK_PACKAGE_DESCRIPTION
    "lumo-pack makes self-extracting Windows programs from files, and lists, tests and extracts "
    "them. The 32-bit extractor (lumo.exe) comes with it.")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
