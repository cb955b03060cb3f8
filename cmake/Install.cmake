# What `cmake --install` puts where (prefix P, /usr/local unless CMAKE_INSTALL_PREFIX says otherwise):
#
#   P/lib/efetivos/             the program folder: mdihost, its libraries, PKG_EFV02600.bpl and the
#                               counts-file tool; every run path is $ORIGIN, so the folder is whole
#   P/lib/efetivos/EFETIVOS.cds a symbolic link to EFETIVOS.cds in the data folder: the screen keeps
#                               the counts file beside the executable, and saves follow the link
#   P/lib/efetivos/efetivos.db  a symbolic link to efetivos.db in the data folder: the SQLite database
#                               that the host opens when the settings name none, kept out of P
#   P/bin/mdihost, P/bin/efetivos-cds   links into the program folder (the launchers on the PATH)
#   P/share/applications/efetivos-mdihost.desktop, P/share/icons/hicolor/scalable/apps/efetivos-mdihost.svg
#   P/share/metainfo/org.example.efetivos.metainfo.xml   the AppStream description of the program
#   P/share/man/man1/mdihost.1, efetivos-cds.1           the manual pages
#   P/share/efetivos/           the schemas (schema.pg.sql, schema.sqlite.sql) and an example mdihost.ini
#   P/share/doc/efetivos/README.md
#   the data folder             EFV_DATA_DIR, else /var/lib/efetivos (prefix /usr) or P/var/lib/efetivos:
#                               made on install as 0755. The clerks write it through a group: the Debian
#                               package gives it to the system group efetivos, mode 2770, in its
#                               maintainer scripts (debian/). An install straight into the system (no
#                               DESTDIR) by root that makes the folder gives it to the group
#                               EFV_DATA_GROUP in the same way when that group exists, and says so when
#                               it does not; a folder that exists already is left as it is.
#
# The test packages and the test programs are never installed.
include(GNUInstallDirs)

set(EFV_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/efetivos CACHE STRING "The program folder, below the prefix")
# Empty: chosen at install time from the prefix, as GNUInstallDirs does: /var/lib/efetivos for the
# prefix /usr, else PREFIX/var/lib/efetivos.
set(EFV_DATA_DIR "" CACHE PATH "The writable folder of the counts file (empty: from the install prefix)")
set(EFV_DATA_GROUP efetivos CACHE STRING "The group whose members write the data folder")

set(EFV_INSTALLED_TARGETS mdihost PKG_EFV02600 efetivos-cds _rtl _vcl _db vclqt _sup supqt _ger _frm _qr _lib)
# Built with their installed run path ($ORIGIN, the same in bin/): a build run path would be padded for
# the rewrite at install with an empty entry, which the dynamic loader reads as the current folder and
# searches for every library, at each start, before the system's.
set_target_properties(${EFV_INSTALLED_TARGETS} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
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
  set(folder \"\$ENV{DESTDIR}\${data}\")
  set(made FALSE)
  if(NOT EXISTS \"\${folder}\")
    set(made TRUE)
    file(MAKE_DIRECTORY \"\${folder}\")
    file(CHMOD \"\${folder}\" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  if(made AND \"\$ENV{DESTDIR}\" STREQUAL \"\")
    execute_process(COMMAND getent group ${EFV_DATA_GROUP} RESULT_VARIABLE no_group OUTPUT_QUIET ERROR_QUIET)
    if(no_group)
      message(STATUS \"Data folder: the group ${EFV_DATA_GROUP} does not exist; create it and give it the folder: \"
                     \"groupadd --system ${EFV_DATA_GROUP}; chgrp ${EFV_DATA_GROUP} \${folder}; chmod 2770 \${folder}\")
    else()
      execute_process(COMMAND chgrp ${EFV_DATA_GROUP} \"\${folder}\" RESULT_VARIABLE failed)
      if(NOT failed)
        execute_process(COMMAND chmod 2770 \"\${folder}\" RESULT_VARIABLE failed)
      endif()
      if(failed)
        message(STATUS \"Data folder: could not give \${folder} to the group ${EFV_DATA_GROUP}\")
      endif()
    endif()
  endif()
  message(STATUS \"Data folder: \$ENV{DESTDIR}\${data}\")
  file(MAKE_DIRECTORY \"\${root}/${CMAKE_INSTALL_BINDIR}\")
  foreach(t ${EFV_LINKS})
    file(REMOVE \"\${root}/${CMAKE_INSTALL_BINDIR}/\${t}\")
    file(CREATE_LINK \"${EFV_BIN_TO_PROGRAM}/\${t}\" \"\${root}/${CMAKE_INSTALL_BINDIR}/\${t}\" SYMBOLIC)
    message(STATUS \"Link: \${root}/${CMAKE_INSTALL_BINDIR}/\${t} -> ${EFV_BIN_TO_PROGRAM}/\${t}\")
  endforeach()
  foreach(f EFETIVOS.cds efetivos.db)
    file(REMOVE \"\${root}/${EFV_PROGRAM_DIR}/\${f}\")
    file(CREATE_LINK \"\${data}/\${f}\" \"\${root}/${EFV_PROGRAM_DIR}/\${f}\" SYMBOLIC)
    message(STATUS \"Link: \${root}/${EFV_PROGRAM_DIR}/\${f} -> \${data}/\${f}\")
  endforeach()
  # The desktop entry starts the launcher of this prefix.
  file(READ \"${PROJECT_SOURCE_DIR}/packaging/efetivos-mdihost.desktop.in\" entry)
  string(REPLACE \"@EFV_LAUNCHER@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mdihost\" entry \"\${entry}\")
  file(WRITE \"\${root}/${CMAKE_INSTALL_DATADIR}/applications/efetivos-mdihost.desktop\" \"\${entry}\")
  message(STATUS \"Installing: \${root}/${CMAKE_INSTALL_DATADIR}/applications/efetivos-mdihost.desktop\")
")

install(FILES ${PROJECT_SOURCE_DIR}/packaging/efetivos-mdihost.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.example.efetivos.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/mdihost.1 ${PROJECT_SOURCE_DIR}/packaging/man/efetivos-cds.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/db/schema.pg.sql ${PROJECT_SOURCE_DIR}/db/schema.sqlite.sql
              ${PROJECT_SOURCE_DIR}/packaging/mdihost.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/efetivos)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
