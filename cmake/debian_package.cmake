# The Debian package, built by CPack from the Linux build (scripts/package-deb.sh):
# mapswitch_<version>_<arch>.deb with both programs in /usr/bin and the desktop files.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mapswitch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${MAPSWITCH_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "switches a game's map skin")
set(CPACK_PACKAGE_DESCRIPTION "mapswitch backs up the official map files of a large online game
into ZIP archives, restores them, installs downloadable map packs over the
game folder, and downloads those packs with its own multi-segment, resumable
HTTP engine, also on the command line as mapswitch-dl.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not games: Debian keeps that for packages with a game in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from what the programs link (dpkg-shlibdeps); the window names its font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei")
# Debug information stays in the build; the package carries stripped programs.
set(CPACK_STRIP_FILES ON)
# Folders and files as a Debian package has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# CPack installs through the preinstall target, which would otherwise build everything, tests
# included; scripts/package-deb.sh builds what the package holds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
include(CPack)
