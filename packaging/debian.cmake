# The Debian package: compressed manual page and changelog, a copyright file, and CPack's DEB
# generator with dependencies worked out by dpkg-shlibdeps.
set(FNRENUM_DOC ${CMAKE_INSTALL_DATAROOTDIR}/doc/fnrenum)

add_custom_command(
  OUTPUT fnrenum.1.gz fnrenum-lsp.1.gz fnrenum-check.1.gz changelog.gz
  COMMAND gzip -9n -c fnrenum.1 > fnrenum.1.gz
  COMMAND gzip -9n -c fnrenum-lsp.1 > fnrenum-lsp.1.gz
  COMMAND gzip -9n -c fnrenum-check.1 > fnrenum-check.1.gz
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/fnrenum.1 ${PROJECT_BINARY_DIR}/fnrenum-lsp.1
    ${PROJECT_BINARY_DIR}/fnrenum-check.1 ${PROJECT_SOURCE_DIR}/packaging/changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
add_custom_target(package_docs ALL
  DEPENDS fnrenum.1.gz fnrenum-lsp.1.gz fnrenum-check.1.gz changelog.gz)

install(FILES ${PROJECT_BINARY_DIR}/fnrenum.1.gz ${PROJECT_BINARY_DIR}/fnrenum-lsp.1.gz
  ${PROJECT_BINARY_DIR}/fnrenum-check.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz packaging/copyright DESTINATION ${FNRENUM_DOC})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fnrenum)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "fnrenum maintainers <maintainers@fnrenum.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "fnrenum maintainers <maintainers@fnrenum.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "renumber the footnotes of plain-text documents")
# CPack puts the summary first, as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "fnrenum is a filter for plain-text documents that keep footnotes as
bracketed numbers, such as [12], with their definitions after a marker
line. It numbers the definitions 1, 2, 3 and so on in the order they
stand, rewrites every reference to match, and writes the result to
standard output, warning about footnotes defined twice, references that
name no footnote and footnotes never referenced.
.
fnrenum-lsp is a language server for the same footnotes: editors that
speak the Language Server Protocol show the warnings as the writer types,
and renumber the document on request.
.
fnrenum-check fails a build or a commit when footnotes are out of order,
and with --fix puts them in order in place; it comes with pre-commit
hooks. The Vim, Neovim and Emacs integrations are included.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
