# What `cmake --install` puts beside the programs: every manual page in docs/, the sample
# database, the README, and the changelog, copyright and lintian overrides a Debian package
# carries. Pages and the changelog are compressed as Debian wants them: gzip -9n, with no name
# or time in the header, so the same sources always give the same bytes.
include(GNUInstallDirs)
find_program(QUILL_GZIP gzip REQUIRED)

# quill_gzip(<source> <out-var>): a build rule that makes <source>.gz in build/packed/.
function(quill_gzip source out_var)
  get_filename_component(name ${source} NAME)
  set(copy ${CMAKE_BINARY_DIR}/packed/${name})
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                     COMMAND ${QUILL_GZIP} -9nf ${copy}
                     DEPENDS ${source}
                     COMMENT "Compressing ${name}"
                     VERBATIM)
  set(${out_var} ${copy}.gz PARENT_SCOPE)
endfunction()

file(GLOB quill_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.1)
set(quill_packed_pages)
foreach(page IN LISTS quill_man_pages)
  quill_gzip(${page} packed)
  list(APPEND quill_packed_pages ${packed})
endforeach()
quill_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog quill_packed_changelog)
add_custom_target(packed_docs ALL DEPENDS ${quill_packed_pages} ${quill_packed_changelog})

# The changelog's newest entry is this version, as a package of it must say.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog quill_changelog_top LIMIT_COUNT 1)
if(NOT quill_changelog_top MATCHES "^quillorant \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not for ${PROJECT_VERSION}: "
                      "${quill_changelog_top}")
endif()

set(quill_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillorant)
install(FILES ${quill_packed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES examples/PETS.FLD examples/PETS.ANS DESTINATION ${CMAKE_INSTALL_DATADIR}/quillorant)
install(FILES README.md packaging/copyright ${quill_packed_changelog} DESTINATION ${quill_doc_dir})
# What lintian is told to let pass, and why (the file says).
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME quillorant)
