# make package: a Debian package of lumo-pack (with the stub, the manual page, the copyright file
# and the changelog) on Linux, a zip of lumo-pack.exe, lumo.exe and a Windows README on Windows.
# lumo-pack is stripped in both; the stub is shipped as built.
set(CPACK_PACKAGE_NAME lumo-pack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumo")
set(CPACK_PACKAGE_CONTACT "Lumo developers <lumo@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds Lumo self-extracting archives for Windows")
# One string (a list would reach the package joined with ';'), in lines of at most 80.
set(CPACK_PACKAGE_DESCRIPTION "lumo-pack makes self-extracting Windows programs from files, and
lists, tests and extracts them. The 32-bit extractor (lumo.exe) comes with it.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
