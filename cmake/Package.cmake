# The Debian package: `cpack -G DEB` in a build folder configured with the prefix /usr. Library
# dependencies (Qt, QtKeychain, ICU, giflib, the web engine) are found by dpkg-shlibdeps from
# what the programs and the player part link, with their versions; what they load without
# linking is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Velmora developers <developers@velmora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "design greeting cards and send them by e-mail")
set(CPACK_PACKAGE_DESCRIPTION
  "Velmora sends Flash greeting cards by e-mail through the user's own mail\n"
  "server. Cards are picked from a library kept in categories, given\n"
  "recipients, a greeting, music, a style and a date, and mailed when the date\n"
  "comes; the mail shows the card moving even where no Flash plays. An address\n"
  "book, ready-made greetings, mailboxes and a harvester of cards from open web\n"
  "pages come with it. The interface is in Chinese; velmora-cli offers the same\n"
  "without windows.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web engine's helper process, the font the cards and windows use, and the secret store's
# service are loaded at run time, not linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6webenginecore6-bin (>= 6.4), fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gnome-keyring | kwalletmanager, xdg-utils, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
