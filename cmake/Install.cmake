# What `cmake --install` puts where (prefix P, /usr/local unless CMAKE_INSTALL_PREFIX says otherwise):
#
#   P/lib/efetivos/             the program folder: mdihost, its libraries, PKG_EFV02600.bpl and the
#                               counts-file tool; every run path is $ORIGIN, so the folder is whole
#   P/lib/efetivos/EFETIVOS.cds a symbolic link to EFETIVOS.cds in the data folder: the screen keeps
#                               the counts file beside the executable, and saves follow the link
#   P/bin/mdihost, P/bin/efetivos-cds   links into the program folder (the launchers on the PATH)
#   P/share/applications/efetivos-mdihost.desktop, P/share/icons/hicolor/scalable/apps/efetivos-mdihost.svg
#   the data folder             EFV_DATA_DIR, else /var/lib/efetivos (prefix /usr) or P/var/lib/efetivos:
#                               made on install, writable by every user (the hosts replace the file)
#
# The test packages and the test programs are never installed.
include(GNUInstallDirs)

set(EFV_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/efetivos CACHE STRING "The program folder, below the prefix")
# Empty: chosen at install time from the prefix, as GNUInstallDirs does: /var/lib/efetivos for the
# prefix /usr, else PREFIX/var/lib/efetivos.
set(EFV_DATA_DIR "" CACHE PATH "The writable folder of the counts file (empty: from the install prefix)")

set(EFV_INSTALLED_TARGETS mdihost PKG_EFV02600 efetivos-cds _rtl _vcl _db vclqt _sup supqt _ger _frm _qr _lib)
install(TARGETS ${EFV_INSTALLED_TARGETS} RUNTIME DESTINATION ${EFV_PROGRAM_DIR} LIBRARY DESTINATION ${EFV_PROGRAM_DIR})

file(RELATIVE_PATH EFV_BIN_TO_PROGRAM /${CMAKE_INSTALL_BINDIR} /${EFV_PROGRAM_DIR})
set(EFV_LINKS "mdihost;efetivos-cds")
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(data \"${EFV_DATA_DIR}\")
  if(NOT data)
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(data /var/lib/efetivos)
    else()
      set(data \"\${CMAKE_INSTALL_PREFIX}/var/lib/efetivos\")
    endif()
  endif()
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${data}\")
  file(CHMOD \"\$ENV{DESTDIR}\${data}\" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_WRITE GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)
  message(STATUS \"Data folder: \$ENV{DESTDIR}\${data}\")
  file(MAKE_DIRECTORY \"\${root}/${CMAKE_INSTALL_BINDIR}\")
  foreach(t ${EFV_LINKS})
    file(REMOVE \"\${root}/${CMAKE_INSTALL_BINDIR}/\${t}\")
    file(CREATE_LINK \"${EFV_BIN_TO_PROGRAM}/\${t}\" \"\${root}/${CMAKE_INSTALL_BINDIR}/\${t}\" SYMBOLIC)
    message(STATUS \"Link: \${root}/${CMAKE_INSTALL_BINDIR}/\${t} -> ${EFV_BIN_TO_PROGRAM}/\${t}\")
  endforeach()
  file(REMOVE \"\${root}/${EFV_PROGRAM_DIR}/EFETIVOS.cds\")
  file(CREATE_LINK \"\${data}/EFETIVOS.cds\" \"\${root}/${EFV_PROGRAM_DIR}/EFETIVOS.cds\" SYMBOLIC)
  message(STATUS \"Link: \${root}/${EFV_PROGRAM_DIR}/EFETIVOS.cds -> \${data}/EFETIVOS.cds\")
  # The desktop entry starts the launcher of this prefix.
  file(READ \"${PROJECT_SOURCE_DIR}/packaging/efetivos-mdihost.desktop.in\" entry)
  string(REPLACE \"@EFV_LAUNCHER@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mdihost\" entry \"\${entry}\")
  file(WRITE \"\${root}/${CMAKE_INSTALL_DATADIR}/applications/efetivos-mdihost.desktop\" \"\${entry}\")
  message(STATUS \"Installing: \${root}/${CMAKE_INSTALL_DATADIR}/applications/efetivos-mdihost.desktop\")
")

install(FILES ${PROJECT_SOURCE_DIR}/packaging/efetivos-mdihost.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
