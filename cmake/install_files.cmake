# Runs at install time (`cmake --install`, and cpack for the Debian package), when the prefix is known:
# `cmake --install --prefix DIR` changes it after configuring. Puts the systemd unit and the sample
# configuration under the prefix, and writes into the unit the binary, the configuration and the
# documentation that this same install put in place.
#
# As in GNUInstallDirs, the prefix /usr keeps the configuration in /etc; there the unit goes to
# /lib/systemd/system, the package's home for it on Debian. The Debian package installs with the
# prefix /usr, so it holds /usr/bin/orvane-task, /etc/orvane-task and /lib/systemd/system.
#
# Set by the install(CODE) line before this script: ORVANE_SOURCE_DIR, ORVANE_BINARY_DIR,
# ORVANE_BINDIR, ORVANE_SYSCONFDIR, ORVANE_DOCDIR, ORVANE_UNITDIR (as configured, relative to the
# prefix or absolute).

function(orvane_install_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND dir MATCHES "^(etc|lib/systemd/system)$")
    set(${out} "/${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

orvane_install_path(bindir "${ORVANE_BINDIR}")
orvane_install_path(sysconfdir "${ORVANE_SYSCONFDIR}")
orvane_install_path(docdir "${ORVANE_DOCDIR}")
orvane_install_path(unitdir "${ORVANE_UNITDIR}")

set(ORVANE_UNIT_BINARY "${bindir}/orvane-task")
set(ORVANE_UNIT_CONFDIR "${sysconfdir}/orvane-task")
set(ORVANE_UNIT_DOCDIR "${docdir}")
set(unit "${ORVANE_BINARY_DIR}/packaging/installed/orvane-task.service")
configure_file("${ORVANE_SOURCE_DIR}/packaging/orvane-task.service.in" "${unit}" @ONLY)

# file(INSTALL) adds DESTDIR in front of these paths and records them in the install manifest.
file(INSTALL DESTINATION "${unitdir}" TYPE FILE FILES "${unit}")
file(INSTALL DESTINATION "${ORVANE_UNIT_CONFDIR}" TYPE FILE
  FILES "${ORVANE_SOURCE_DIR}/conf/app.conf.sample")
