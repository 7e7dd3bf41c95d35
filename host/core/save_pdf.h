#pragma once
// The save command `save_pdf`: the page sends the complete bytes
// of a file and its target path (header `x-save-path`, percent-encoded
// UTF-8); the host writes them to "<target>.vl-saving" beside the target
// and renames that over the target (AtomicSave), so the target is never
// opened for writing and a reader sees either the old or the new file.
// The program's own route (host/gtk/routes.cpp) takes a file larger than
// one call may carry in parts: save_parts.h.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/atomic_save.h"
#include "host/core/commands.h"

namespace velira {

// A path sent in a header (x-save-path, x-save-base): visible ASCII or tabs,
// percent-encoded UTF-8. On failure, nothing and `error` says why.
std::optional<std::string> path_from_header(std::string_view header, std::string& error);

// Writes `size` bytes to `path` through its temporary sibling and one
// rename. Empty on success, otherwise the error text for the page.
std::optional<std::string> save_file_atomically(const std::string& path, const unsigned char* data,
                                                std::size_t size);

// The whole command: header and body checks, then the save. Empty on
// success, otherwise the error text for the page.
std::optional<std::string> run_save_pdf(const CommandRequest& request);

// `save_pdf`: synchronous; replies null or rejects with the error text.
void add_save_pdf_command(CommandTable& table);

}  // namespace velira
