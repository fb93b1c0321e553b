# `cmake --install` puts the service, its unit, a sample configuration, the schemas, the manual page
# and the README under the prefix (GNUInstallDirs); `cpack -G DEB` (or the target "package") builds a
# Debian package of the same install with the prefix /usr: /usr/bin/orvane-task,
# /lib/systemd/system/orvane-task.service, /etc/orvane-task/app.conf.sample.
include(GNUInstallDirs)

set(ORVANE_INSTALL_SYSTEMDUNITDIR lib/systemd/system CACHE STRING
  "Where the systemd unit is installed, relative to the prefix (the prefix /usr: /lib/systemd/system)")

install(TARGETS orvane-task RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The unit names the paths of this install, which `cmake --install --prefix` may still change: it is
# written when installing.
install(CODE "
  set(ORVANE_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
  set(ORVANE_BINARY_DIR \"${CMAKE_BINARY_DIR}\")
  set(ORVANE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(ORVANE_SYSCONFDIR \"${CMAKE_INSTALL_SYSCONFDIR}\")
  set(ORVANE_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
  set(ORVANE_UNITDIR \"${ORVANE_INSTALL_SYSTEMDUNITDIR}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/install_files.cmake\")
")

# The schemas of the three databases (default, rddp, edb); the database names are the operator's.
install(FILES ${CMAKE_SOURCE_DIR}/db/default.sql ${CMAKE_SOURCE_DIR}/db/rddp.sql ${CMAKE_SOURCE_DIR}/db/edb.sql
  DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane-task/db)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(ORVANE_DEB_RELEASE 1)
set(ORVANE_DEB_VERSION ${PROJECT_VERSION}-${ORVANE_DEB_RELEASE})
set(ORVANE_DEB_MAINTAINER "orvane-task maintainers <ops@orvane.example>")

# The manual page is help2man's rendering of `orvane-task --help` and `--version`: the program's own
# text is its one source. Sanitizer builds are never installed and leave it out.
find_program(ORVANE_HELP2MAN help2man)
find_program(ORVANE_GZIP gzip REQUIRED)
set(man ${CMAKE_BINARY_DIR}/packaging/orvane-task.1)
if(NOT ORVANE_SANITIZE STREQUAL "" OR CMAKE_CROSSCOMPILING)
  set(ORVANE_MANPAGE OFF)
elseif(NOT ORVANE_HELP2MAN)
  set(ORVANE_MANPAGE OFF)
  message(WARNING "No help2man (scripts/install.sh installs it): the install and the package have no manual page")
else()
  set(ORVANE_MANPAGE ON)
endif()
if(ORVANE_MANPAGE)
  add_custom_command(OUTPUT ${man}.gz
    COMMAND ${ORVANE_HELP2MAN} --no-info --no-discard-stderr --section=1
            "--name=back-office task service: cron-style jobs against MariaDB, mail and HTTP"
            --output=${man} $<TARGET_FILE:orvane-task>
    COMMAND ${ORVANE_GZIP} -9nf ${man}
    DEPENDS orvane-task
    COMMENT "Manual page orvane-task.1 from orvane-task --help"
    VERBATIM)
  add_custom_target(orvane-task-man ALL DEPENDS ${man}.gz)
  install(FILES ${man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# What Debian asks of every package: the copyright file and the changelog, compressed as dpkg does.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME orvane-task)
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${changelog} @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${ORVANE_GZIP} -9nkf ${changelog}
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(orvane-task-changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane-task)
set(CPACK_PACKAGE_VENDOR orvane)
set(CPACK_PACKAGE_CONTACT "${ORVANE_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "back-office task service: cron-style jobs against MariaDB, mail and HTTP")
# The synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "One long-lived process that runs a fixed table of twelve cron-style
jobs against three MariaDB databases: nightly customer-contract state
changes, seller expiry reminders by mail and WeChat template message,
data-entry reminders, hourly commodity-price synchronisation from an
outside provider and weekly statistics workbooks (XLSX) mailed to staff.
It writes rotating task and query logs in its working directory and
runs a small HTTP server.
.
The package holds the service, a hardened systemd unit (not enabled
until the configuration is written), a sample configuration and the
schemas of the three databases.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORVANE_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
# The library dependencies are read from the binary itself (dpkg-shlibdeps); the maintainer scripts
# use adduser and the systemd helpers.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, init-system-helpers (>= 1.54~), tzdata, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
  ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
