# The Windows installer (NSIS, built here with Debian's makensis) and the
# portable zip, both made from the program target velira-pdf:
#   cmake --build build-windows-release --target velira-installer velira-portable
# (scripts/package.sh). Both hold the same staged files; the installer's
# script is packaging/windows/installer.nsi.
#
# Needs from the Windows build: the target velira-pdf (its exe carries the
# program's icon as its first icon resource) and the icon file
# ${CMAKE_BINARY_DIR}/velira-pdf.ico, made at configure time or by a custom
# command of this folder. WebView2Loader.dll and the SDK's licence and notices
# come from the WebView2 package that scripts/setup.sh restores.

find_program(VELIRA_MAKENSIS makensis REQUIRED)
find_program(VELIRA_ZIP zip REQUIRED)

# VELIRA_PRODUCT_NAME, VELIRA_MAKER, VELIRA_IDENTIFIER and
# VELIRA_WEBVIEW2_PACKAGE_DIR come from cmake/WindowsHost.cmake.

# What both packages hold: name in the package, then where it comes from.
set(velira_package_files
  velira-pdf.exe $<TARGET_FILE:velira-pdf>
  WebView2Loader.dll ${VELIRA_WEBVIEW2_PACKAGE_DIR}/build/native/x64/WebView2Loader.dll
  LICENSE.txt ${CMAKE_SOURCE_DIR}/LICENSE
  LICENSE.pdfjs.txt ${CMAKE_SOURCE_DIR}/src/LICENSE.pdfjs.txt
  LICENSE.WebView2.txt ${VELIRA_WEBVIEW2_PACKAGE_DIR}/LICENSE.txt
  NOTICE.WebView2.txt ${VELIRA_WEBVIEW2_PACKAGE_DIR}/NOTICE.txt)

set(velira_stage ${CMAKE_BINARY_DIR}/windows-package)
set(velira_staged)
set(velira_stage_commands)
set(velira_stage_sources)
set(VELIRA_NSIS_INSTALL_FILES "")
set(VELIRA_NSIS_DELETE_FILES "")
list(LENGTH velira_package_files velira_count)
math(EXPR velira_last "${velira_count} - 1")
foreach(i RANGE 0 ${velira_last} 2)
  math(EXPR j "${i} + 1")
  list(GET velira_package_files ${i} name)
  list(GET velira_package_files ${j} source)
  if(name STREQUAL "velira-pdf.exe" AND CMAKE_STRIP)
    # Symbols are of no use to users; the Debian package strips its program too.
    list(APPEND velira_stage_commands COMMAND ${CMAKE_STRIP} --strip-all -o ${velira_stage}/${name} ${source})
  else()
    list(APPEND velira_stage_commands COMMAND ${CMAKE_COMMAND} -E copy ${source} ${velira_stage}/${name})
    list(APPEND velira_stage_sources ${source})
  endif()
  list(APPEND velira_staged ${velira_stage}/${name})
  string(APPEND VELIRA_NSIS_INSTALL_FILES "  File \"${velira_stage}/${name}\"\n")
  string(APPEND VELIRA_NSIS_DELETE_FILES "  Delete \"$INSTDIR\\${name}\"\n")
endforeach()
add_custom_command(
  OUTPUT ${velira_staged}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${velira_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${velira_stage}
  ${velira_stage_commands}
  DEPENDS velira-pdf ${velira_stage_sources}
  COMMENT "Staging the files of the Windows packages"
  VERBATIM)

set(VELIRA_ICON_FILE ${CMAKE_BINARY_DIR}/velira-pdf.ico)
set(VELIRA_INSTALLER_FILE ${CMAKE_BINARY_DIR}/velira-pdf-${PROJECT_VERSION}-setup-x64.exe)
set(VELIRA_PORTABLE_FILE ${CMAKE_BINARY_DIR}/velira-pdf-${PROJECT_VERSION}-portable-x64.zip)
set(velira_nsis_defines ${CMAKE_BINARY_DIR}/installer/defines.nsh)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/defines.nsh.in ${velira_nsis_defines} @ONLY)

add_custom_command(
  OUTPUT ${VELIRA_INSTALLER_FILE}
  COMMAND ${VELIRA_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 -DVELIRA_DEFINES=${velira_nsis_defines}
          ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi ${velira_nsis_defines} ${velira_staged}
          ${VELIRA_ICON_FILE}
  COMMENT "Building the installer velira-pdf-${PROJECT_VERSION}-setup-x64.exe"
  VERBATIM)
add_custom_target(velira-installer DEPENDS ${VELIRA_INSTALLER_FILE})

# Flat, as the installer lays the files out; -X leaves out the build
# machine's owners and extra time stamps.
add_custom_command(
  OUTPUT ${VELIRA_PORTABLE_FILE}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${VELIRA_PORTABLE_FILE}
  COMMAND ${VELIRA_ZIP} -q -X -j -9 ${VELIRA_PORTABLE_FILE} ${velira_staged}
  DEPENDS ${velira_staged}
  COMMENT "Building the portable zip velira-pdf-${PROJECT_VERSION}-portable-x64.zip"
  VERBATIM)
add_custom_target(velira-portable DEPENDS ${VELIRA_PORTABLE_FILE})
