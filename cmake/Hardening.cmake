# Warnings, hardening and (optionally) sanitizers, as one interface target.
add_library(velira_hardening INTERFACE)
if(WIN32)
  # mingw-w64 links PE files: the ELF options below do not apply.
  target_compile_options(velira_hardening INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wformat=2
    -Wimplicit-fallthrough)
  target_compile_definitions(velira_hardening INTERFACE _GLIBCXX_ASSERTIONS)
  return()
endif()
target_compile_options(velira_hardening INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wformat=2 -Wimplicit-fallthrough
  -fstack-protector-strong -fstack-clash-protection -fcf-protection)
target_link_options(velira_hardening INTERFACE -pie -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_definitions(velira_hardening INTERFACE _FORTIFY_SOURCE=2)
endif()
target_compile_definitions(velira_hardening INTERFACE _GLIBCXX_ASSERTIONS)
if(VELIRA_SANITIZE)
  target_compile_options(velira_hardening INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(velira_hardening INTERFACE -fsanitize=address,undefined)
endif()
if(VELIRA_FUZZ)
  # Coverage for libFuzzer in everything; the harnesses link its driver.
  target_compile_options(velira_hardening INTERFACE -fsanitize=fuzzer-no-link)
endif()
