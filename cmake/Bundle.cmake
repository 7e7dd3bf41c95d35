# The asset bundle: src/, the rendered artwork and the pdf.js files, packed by
# tools/pack_bundle.mjs into generated sources that are compiled into the program.

find_program(NODE_EXECUTABLE node REQUIRED)
set(VELIRA_PDFJS_DIR ${CMAKE_SOURCE_DIR}/node_modules/pdfjs-dist)
if(NOT EXISTS ${VELIRA_PDFJS_DIR}/build/pdf.mjs)
  message(FATAL_ERROR "pdfjs-dist is not installed: run 'npm ci' in ${CMAKE_SOURCE_DIR}")
endif()

set(VELIRA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
# The version every part of the program reports: the project's own.
configure_file(${CMAKE_SOURCE_DIR}/config/version.h.in ${VELIRA_GENERATED_DIR}/velira_version.h @ONLY)
# The blob is assembled into an ELF object, or a COFF one for Windows.
if(WIN32)
  set(VELIRA_BUNDLE_OBJECT_FORMAT coff)
else()
  set(VELIRA_BUNDLE_OBJECT_FORMAT elf)
endif()
set(VELIRA_ENGINE_DIR ${CMAKE_BINARY_DIR}/engine)
file(MAKE_DIRECTORY ${VELIRA_GENERATED_DIR} ${VELIRA_ENGINE_DIR})

# pdf.js with the program's own changes (its save path, the viewer's page views),
# one patch per change (tools/engine/README.md lists them).
file(GLOB VELIRA_ENGINE_PATCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/engine/patches/*.patch)
add_custom_command(
  OUTPUT ${VELIRA_ENGINE_DIR}/pdf.mjs ${VELIRA_ENGINE_DIR}/pdf.worker.mjs ${VELIRA_ENGINE_DIR}/pdf_viewer.mjs
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/engine/prepare.mjs ${VELIRA_ENGINE_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/engine/prepare.mjs ${VELIRA_ENGINE_PATCHES}
          ${VELIRA_PDFJS_DIR}/build/pdf.mjs ${VELIRA_PDFJS_DIR}/build/pdf.worker.mjs ${VELIRA_PDFJS_DIR}/web/pdf_viewer.mjs
  COMMENT "Patching the pdf.js engine"
  VERBATIM)

# The brand artwork: SVG sources rendered to the PNG files the pages show.
set(VELIRA_ART_DIR ${CMAKE_BINARY_DIR}/art)
set(VELIRA_ART_SOURCES
  ${CMAKE_SOURCE_DIR}/config/brand/logo.svg
  ${CMAKE_SOURCE_DIR}/config/brand/buycoffee.svg
  ${CMAKE_SOURCE_DIR}/config/brand/studio.svg)
set(VELIRA_ART_OUTPUTS)
foreach(source ${VELIRA_ART_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  list(APPEND VELIRA_ART_OUTPUTS ${VELIRA_ART_DIR}/brand/${name}.png)
endforeach()
add_custom_command(
  OUTPUT ${VELIRA_ART_OUTPUTS}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/render_artwork.mjs --out ${VELIRA_ART_DIR}/brand ${VELIRA_ART_SOURCES}
  DEPENDS ${VELIRA_ART_SOURCES} ${CMAKE_SOURCE_DIR}/tools/render_artwork.mjs
  COMMENT "Rendering the brand artwork"
  VERBATIM)

# The packer follows links in src/, so the dependencies do too.
file(GLOB_RECURSE VELIRA_PAGE_SOURCES FOLLOW_SYMLINKS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*)
set(VELIRA_BUNDLE_OUTPUTS
  ${VELIRA_GENERATED_DIR}/bundle_index.cpp
  ${VELIRA_GENERATED_DIR}/bundle_blob.S
  ${VELIRA_GENERATED_DIR}/bundle.bin)
add_custom_command(
  OUTPUT ${VELIRA_BUNDLE_OUTPUTS}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/pack_bundle.mjs
          --src ${CMAKE_SOURCE_DIR}/src --engine ${VELIRA_ENGINE_DIR}
          --pdfjs ${VELIRA_PDFJS_DIR} --out ${VELIRA_GENERATED_DIR}
          --generated ${VELIRA_ART_DIR} --values ${CMAKE_SOURCE_DIR}/config/addresses.json
          --cache ${CMAKE_SOURCE_DIR}/.cache/brotli --object-format ${VELIRA_BUNDLE_OBJECT_FORMAT}
  DEPENDS ${VELIRA_PAGE_SOURCES} ${VELIRA_ENGINE_DIR}/pdf.mjs ${VELIRA_ENGINE_DIR}/pdf.worker.mjs
          ${VELIRA_ENGINE_DIR}/pdf_viewer.mjs
          ${VELIRA_ART_OUTPUTS} ${CMAKE_SOURCE_DIR}/config/addresses.json
          ${CMAKE_SOURCE_DIR}/tools/pack_bundle.mjs ${CMAKE_SOURCE_DIR}/tools/perfect_hash.mjs
          ${CMAKE_SOURCE_DIR}/package-lock.json
  COMMENT "Packing the asset bundle"
  VERBATIM)
add_custom_target(velira_bundle DEPENDS ${VELIRA_BUNDLE_OUTPUTS})
set_source_files_properties(${VELIRA_GENERATED_DIR}/bundle_blob.S PROPERTIES
  OBJECT_DEPENDS ${VELIRA_GENERATED_DIR}/bundle.bin)
set(VELIRA_BUNDLE_SOURCES ${VELIRA_GENERATED_DIR}/bundle_index.cpp ${VELIRA_GENERATED_DIR}/bundle_blob.S)

# Compiles a text file into the program as `std::string_view <symbol>()`.
function(velira_embed_text out_var input symbol)
  set(output ${VELIRA_GENERATED_DIR}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${input} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()

# Compiles a binary file into the program as `std::span<const unsigned char> <symbol>()`.
function(velira_embed_binary out_var input symbol)
  set(output ${VELIRA_GENERATED_DIR}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -DBINARY=1 -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${input} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()
