# The Debian package (scripts/package runs CPack): what `cmake --install`
# installs, under /usr, binaries stripped, Depends worked out from the
# binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zebtools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZEB_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZEB video player and converter for MSX, ROM/EPROM line mapper")
# The long description (CPack puts the summary above it).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tools for users of MSX computers and for people who burn ROM images into
EPROMs. zebview plays ZEB video files: 128 x 106 YJK pictures of the MSX2+
with 8-bit mono sound at 15750 Hz. zebconv converts movies (AVI and anything
FFmpeg opens) into ZEB files, and zebtool looks into them from the command
line. pinswap permutes the data lines, address lines and block order of ROM
images for EPROMs wired differently; its window is in Portuguese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZEB_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(ZEB_BUILD_GUI)
  # pinswap loads Qt's own Portuguese texts for its dialogs.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
endif()
# Installing (and so packaging) needs only the target "installables", which
# scripts/package builds; it does not build the tests and benchmarks first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
