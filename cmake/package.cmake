# `make package`: a Debian package of everything the install rules put in place, made by CPack.
# The maintainer is a setting, so whoever builds a package for others names themselves.
set(QUILL_PACKAGE_MAINTAINER "Quillorant maintainers <maintainers@quillorant.example>"
    CACHE STRING "Maintainer field of the Debian package: Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillorant)
set(CPACK_PACKAGE_VENDOR "Quillorant")
set(CPACK_PACKAGE_CONTACT "${QUILL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "menu-driven card-file kit for one user at a text terminal")
# Lines of at most 80 columns, as the package's description is shown; CPack puts the summary
# before them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Quillorant defines a database of ten named fields, takes records typed into"
       "it and looks them up by the exact value of one field, on the screen or on"
       "the printer, through four programs on 80 x 25 colour text screens: QX2 (the"
       "menu), QXCON, QXSTART and QXFIND; and quill, which checks, finds, exports"
       "(CSV, TSV, JSON Lines), imports, edits and removes records from the shell.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library the programs load (libc) as dpkg-shlibdeps finds it, or named by hand where it is
# missing. The terminal descriptions the programs read come with ncurses-base, which every
# Debian system has. `lp` prints match reports.
find_program(QUILL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUILL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ncurses-term, cups-client")
# Folders as Debian wants them whatever the builder's umask (files have their modes from the
# install rules).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_QUILL_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/packaging/strip-sections.cmake")
include(CPack)
