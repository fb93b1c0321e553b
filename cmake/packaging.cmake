# `cmake --install` puts the service on PATH; `cpack -G DEB` (or the target "package") builds a
# Debian package with the binary, the systemd unit, a sample configuration and the schema.
include(GNUInstallDirs)

install(TARGETS orvane-task RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The unit and the configuration have fixed homes on Debian whatever the prefix.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orvane-task.service DESTINATION /lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/conf/app.conf.sample DESTINATION /etc/orvane-task)
file(GLOB SCHEMA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/db/*.sql)
install(FILES ${SCHEMA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane-task/db)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane-task)
set(CPACK_PACKAGE_VENDOR orvane)
set(CPACK_PACKAGE_CONTACT "orvane-task maintainers <ops@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Back-office task service: cron-style jobs against MariaDB, mail and HTTP")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
# The library dependencies are read from the binary itself (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, tzdata, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
  ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
