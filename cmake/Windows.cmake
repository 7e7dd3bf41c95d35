# The core and its unit tests for Windows, cross-built with mingw-w64
# (cmake/mingw-w64-x86_64.cmake) and run under wine:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-windows && ctest --test-dir build-windows
# The GTK shell is Linux's; everything in host/core builds here, the asset
# bundle too (packed as for Linux, its blob assembled for COFF).

# Sources fetched by scripts/setup.sh: brotli from Debian's source package,
# GoogleTest from Debian's googletest package, nlohmann_json's headers from
# nlohmann-json3-dev.
set(VELIRA_BROTLI_SOURCE_DIR ${CMAKE_SOURCE_DIR}/.cache/windows/brotli CACHE PATH "brotli's source tree")
set(VELIRA_GOOGLETEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH "GoogleTest's source tree")
set(VELIRA_NLOHMANN_JSON_HEADERS /usr/include/nlohmann CACHE PATH "nlohmann_json's header folder")
foreach(required ${VELIRA_BROTLI_SOURCE_DIR}/c/dec/decode.c ${VELIRA_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt
                 ${VELIRA_NLOHMANN_JSON_HEADERS}/json.hpp)
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "${required} is missing: run scripts/setup.sh --tests")
  endif()
endforeach()

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

# The system include folder must not reach the cross compiler, so the JSON
# headers are copied into a folder of their own.
set(VELIRA_WINDOWS_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
file(COPY ${VELIRA_NLOHMANN_JSON_HEADERS} DESTINATION ${VELIRA_WINDOWS_INCLUDE_DIR})
add_library(velira_json INTERFACE)
target_include_directories(velira_json SYSTEM INTERFACE ${VELIRA_WINDOWS_INCLUDE_DIR})

# brotli's decoder, as libbrotlidec is built.
file(GLOB VELIRA_BROTLI_SOURCES ${VELIRA_BROTLI_SOURCE_DIR}/c/common/*.c ${VELIRA_BROTLI_SOURCE_DIR}/c/dec/*.c)
add_library(velira_brotlidec STATIC ${VELIRA_BROTLI_SOURCES})
target_include_directories(velira_brotlidec SYSTEM PUBLIC ${VELIRA_BROTLI_SOURCE_DIR}/c/include)

include(cmake/Bundle.cmake)

add_library(velira_core STATIC
  ${VELIRA_CORE_SOURCES}
  host/core/app_context.cpp
  ${VELIRA_BUNDLE_SOURCES}
  host/core/wide_text_windows.cpp
  host/core/atomic_save_windows.cpp
  host/core/command_line_windows.cpp
  host/core/profile_folder_windows.cpp
  host/core/regular_file_windows.cpp
  host/core/local_paths_windows.cpp
)
target_include_directories(velira_core PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
add_dependencies(velira_core velira_bundle)
target_link_libraries(velira_core PUBLIC velira_brotlidec velira_json velira_hardening shell32 ole32)

include(cmake/WindowsHost.cmake)

if(VELIRA_TESTS)
  enable_testing()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VELIRA_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_executable(velira_windows_unit_tests
    ${VELIRA_CORE_TESTS}
    tests/unit/bundle_test.cpp
    tests/unit/content_security_policy_test.cpp
    tests/unit/save_pdf_windows_test.cpp
    tests/unit/command_line_windows_test.cpp
    tests/unit/profile_folder_windows_test.cpp
    tests/unit/local_files_windows_test.cpp
    tests/unit/file_range_stream_windows_test.cpp
    host/win/file_range_stream.cpp
  )
  target_link_libraries(velira_windows_unit_tests PRIVATE velira_core gtest_main velira_hardening ole32 uuid)
  # One test for the whole program: ctest runs it through wine
  # (CMAKE_CROSSCOMPILING_EMULATOR); listing the tests first would start
  # wine once more at build time.
  add_test(NAME velira_windows_unit_tests COMMAND velira_windows_unit_tests --gtest_brief=1)
  # A first instance that never answers, for tests/windows/host.test.mjs.
  add_executable(velira_silent_instance tests/windows/silent_instance.cpp host/win/instance_names.cpp)
  target_link_libraries(velira_silent_instance PRIVATE velira_core velira_hardening)
endif()
