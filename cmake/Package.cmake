# The Debian package (CPack): `cmake --build DIR --target package` makes DIR/efetivos_<version>_<arch>.deb
# from what `cmake --install` puts below /usr (cmake/Install.cmake): the program folder
# /usr/lib/efetivos, the launchers /usr/bin/mdihost and /usr/bin/efetivos-cds, the desktop entry and
# icon, and the data folder /var/lib/efetivos (made writable by every user in postinst). The counts file
# itself is never packaged: it is the branch's data.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME efetivos)
set(CPACK_PACKAGE_VENDOR "Efetivos")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Efetivos do planejamento: programa hospedeiro MDI e a tela EFV02600")
set(CPACK_PACKAGE_DESCRIPTION "O programa mdihost com a tela Efetivos (PKG_EFV02600.bpl), que registra os efetivos por serviço de cada filial e data de retirada, e a ferramenta efetivos-cds para verificar e exportar o arquivo de efetivos.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Equipe Efetivos <efetivos@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The Qt libraries the host links, and what it loads at run time: the SQL drivers, the platform plugins,
# Qt's Portuguese texts and the font that the screens are laid out for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libqt6core6, libqt6gui6, libqt6widgets6, libqt6sql6, libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins, libgl1, libopengl0, qt6-translations-l10n, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
