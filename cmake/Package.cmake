# Installation beyond the program (desktop entry, icons, metainfo, manual
# page, licences) and the Debian package made from it with CPack:
#   cpack --config build/CPackConfig.cmake -B build/package   (scripts/package.sh)

find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(VELIRA_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(VELIRA_APP_ID com.velirastudio.velirapdf)
file(MAKE_DIRECTORY ${VELIRA_PACKAGING_DIR})

# The package's version comes from the Debian changelog's latest entry; its
# upstream part must be the program's.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog VELIRA_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT VELIRA_CHANGELOG_HEAD MATCHES "^velira-pdf \\(([0-9.]+)-([0-9]+)\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: cannot read the version from '${VELIRA_CHANGELOG_HEAD}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog is at ${CMAKE_MATCH_1}, the program at ${PROJECT_VERSION}")
endif()
set(VELIRA_DEBIAN_REVISION ${CMAKE_MATCH_2})
# So must the metainfo's latest release, which software centres show.
file(STRINGS ${CMAKE_SOURCE_DIR}/config/desktop/${VELIRA_APP_ID}.metainfo.xml VELIRA_METAINFO_RELEASE
     REGEX "<release version=" LIMIT_COUNT 1)
if(NOT VELIRA_METAINFO_RELEASE MATCHES "version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "the metainfo's latest release is not ${PROJECT_VERSION}: ${VELIRA_METAINFO_RELEASE}")
endif()

# Compressed as Debian wants them: gzip -9, without name and time stamp.
function(velira_gzip output input)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "${GZIP_EXECUTABLE} -9n < \"$0\" > \"$1\"" ${input} ${output}
    DEPENDS ${input}
    VERBATIM)
endfunction()
configure_file(doc/velira-pdf.1.in ${VELIRA_PACKAGING_DIR}/velira-pdf.1 @ONLY)
velira_gzip(${VELIRA_PACKAGING_DIR}/velira-pdf.1.gz ${VELIRA_PACKAGING_DIR}/velira-pdf.1)
velira_gzip(${VELIRA_PACKAGING_DIR}/changelog.Debian.gz ${CMAKE_SOURCE_DIR}/packaging/debian/changelog)
add_custom_target(velira_packaging_files ALL DEPENDS
  ${VELIRA_PACKAGING_DIR}/velira-pdf.1.gz ${VELIRA_PACKAGING_DIR}/changelog.Debian.gz)

install(FILES config/desktop/${VELIRA_APP_ID}.desktop DESTINATION share/applications)
install(FILES config/desktop/${VELIRA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES config/icons/hicolor/${size}x${size}/velira-pdf.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES config/icons/velira-pdf.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${VELIRA_PACKAGING_DIR}/velira-pdf.1.gz DESTINATION share/man/man1)
install(FILES packaging/debian/copyright ${VELIRA_PACKAGING_DIR}/changelog.Debian.gz
              LICENSE src/LICENSE.pdfjs.txt
        DESTINATION share/doc/velira-pdf)
install(FILES packaging/debian/lintian-overrides DESTINATION share/lintian/overrides RENAME velira-pdf)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velira-pdf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velira Studio")
set(CPACK_PACKAGE_CONTACT "Velira Studio <hello@velirapdf.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "minimal, fast PDF viewer with tabs")
# Lines of the extended description, as dpkg shows them (under 80 columns).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Velira PDF shows PDF documents, every open file as a tab of one window;"
  "files opened from the file manager while it runs join that window."
  "Bookmarks can be added, renamed and deleted, and form, annotation and"
  "bookmark edits are saved into the PDF file itself."
  "Documents are drawn by the pdf.js engine in a WebKitGTK web view.")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELIRA_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://velirapdf.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries: the web process's sandbox, which the program turns on.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
