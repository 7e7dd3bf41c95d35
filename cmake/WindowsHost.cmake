# velira-pdf.exe: the Win32 host over the core, on the WebView2 runtime.
# The WebView2 SDK (headers, the x64 loader DLL) is restored from NuGet by
# scripts/setup.sh --windows into .cache/windows/nuget, pinned by
# packaging/windows/webview2/packages.lock.json. The installer and the
# portable zip are cmake/WindowsInstaller.cmake's.

# The WebView2 package at the version the lock file pins.
file(READ ${CMAKE_SOURCE_DIR}/packaging/windows/webview2/packages.lock.json velira_webview2_lock)
string(JSON velira_webview2_version GET "${velira_webview2_lock}" dependencies net10.0 Microsoft.Web.WebView2 resolved)
set(VELIRA_WEBVIEW2_PACKAGE_DIR ${CMAKE_SOURCE_DIR}/.cache/windows/nuget/microsoft.web.webview2/${velira_webview2_version})
if(NOT EXISTS ${VELIRA_WEBVIEW2_PACKAGE_DIR}/build/native/include/WebView2.h)
  message(FATAL_ERROR "the WebView2 SDK ${velira_webview2_version} is not restored: run scripts/setup.sh --windows")
endif()

# WebView2.h names <EventToken.h>, which mingw-w64 spells in lower case.
set(VELIRA_WEBVIEW2_SHIM_DIR ${CMAKE_BINARY_DIR}/webview2-shim)
file(WRITE ${VELIRA_WEBVIEW2_SHIM_DIR}/EventToken.h "#pragma once\n#include <eventtoken.h>\n")

# The identity the version record, manifest and installer carry, read from
# the one place the program takes it from.
function(velira_config_text name out)
  file(STRINGS ${CMAKE_SOURCE_DIR}/config/app_config.h line REGEX "std::string_view ${name} = \"")
  if(NOT line MATCHES "std::string_view ${name} = \"([^\"]+)\"")
    message(FATAL_ERROR "config/app_config.h: cannot read ${name}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
velira_config_text(kProductName VELIRA_PRODUCT_NAME)
velira_config_text(kMaker VELIRA_MAKER)
velira_config_text(kIdentifier VELIRA_IDENTIFIER)
velira_config_text(kDescription VELIRA_DESCRIPTION)

set(VELIRA_ICON_FILE ${CMAKE_BINARY_DIR}/velira-pdf.ico)
set(VELIRA_ICON_PNGS)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND VELIRA_ICON_PNGS ${CMAKE_SOURCE_DIR}/config/icons/hicolor/${size}x${size}/velira-pdf.png)
endforeach()
add_custom_command(
  OUTPUT ${VELIRA_ICON_FILE}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make_icon.mjs ${VELIRA_ICON_FILE} ${VELIRA_ICON_PNGS}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_icon.mjs ${VELIRA_ICON_PNGS}
  COMMENT "Packing the program icon"
  VERBATIM)
set(VELIRA_MANIFEST_FILE ${CMAKE_BINARY_DIR}/velira-pdf.manifest)
configure_file(${CMAKE_SOURCE_DIR}/host/win/velira-pdf.manifest.in ${VELIRA_MANIFEST_FILE} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/host/win/velira-pdf.rc.in ${CMAKE_BINARY_DIR}/velira-pdf.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/velira-pdf.rc PROPERTIES
  OBJECT_DEPENDS "${VELIRA_ICON_FILE};${VELIRA_MANIFEST_FILE}")

velira_embed_text(VELIRA_BRIDGE_SOURCE host/bridge/host_bridge.js velira_bridge_script)
velira_embed_text(VELIRA_FILE_DROPS_SOURCE host/win/file_drops.js velira_file_drops_script)
add_executable(velira-pdf WIN32
  host/win/main.cpp
  host/win/application.cpp
  host/win/app_window.cpp
  host/win/console_output.cpp
  host/win/module_folder.cpp
  host/win/single_instance.cpp
  host/win/instance_names.cpp
  host/win/webview2_loader.cpp
  host/win/webview2_options.cpp
  host/win/ui_thread.cpp
  host/win/message_window.cpp
  host/win/file_range_stream.cpp
  host/win/web_resources.cpp
  host/win/dark_frame.cpp
  host/win/page_recovery.cpp
  host/win/routes.cpp
  host/win/opener.cpp
  host/win/serial_worker.cpp
  host/win/thread_pool.cpp
  host/win/dialogs.cpp
  host/win/file_drops.cpp
  ${VELIRA_BRIDGE_SOURCE}
  ${VELIRA_FILE_DROPS_SOURCE}
  ${CMAKE_BINARY_DIR}/velira-pdf.rc
)
target_include_directories(velira-pdf SYSTEM PRIVATE ${VELIRA_WEBVIEW2_SHIM_DIR} ${VELIRA_WEBVIEW2_PACKAGE_DIR}/build/native/include)
target_compile_options(velira-pdf PRIVATE -municode)
target_link_options(velira-pdf PRIVATE -municode)
target_link_libraries(velira-pdf PRIVATE velira_core velira_hardening user32 gdi32 ole32 shell32 shlwapi comctl32 dwmapi advapi32 uuid)
# The loader ships beside the program, which loads it from its own folder.
add_custom_command(TARGET velira-pdf POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELIRA_WEBVIEW2_PACKAGE_DIR}/build/native/x64/WebView2Loader.dll
          $<TARGET_FILE_DIR:velira-pdf>/WebView2Loader.dll
  VERBATIM)

include(cmake/WindowsInstaller.cmake)
