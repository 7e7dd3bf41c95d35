/*
 * Saves a request's body to the path named in its header, in one call. The path is decoded and
 * checked before anything touches the disk, then the bytes go through AtomicSave's begin, write
 * and commit. Errors travel as optional text, where an empty optional means success, up to the
 * command, which rejects with that text.
 */
#include "host/core/save_pdf.h"

#include <algorithm>

#include "host/core/percent_encoding.h"
#include "host/core/utf8.h"

namespace velira {

namespace {

// The header must be visible ASCII or a tab, byte by byte.
bool is_header_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

}  // namespace

std::optional<std::string> path_from_header(std::string_view header, std::string& error) {
  // Checked before decoding, because afterwards any byte is possible: "%C3%A9" is plain ASCII here
  // and becomes the two bytes of "é".
  if (!is_header_text(header)) {
    error = "failed to convert header to a str";
    return std::nullopt;
  }
  std::string path = percent_decode(header);
  // "%FF" passes the header check but decodes to a byte that is not UTF-8.
  if (const auto invalid = validate_utf8(path)) {
    error = invalid->message();
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> save_file_atomically(const std::string& path, const unsigned char* data,
                                                std::size_t size) {
  std::string error;
  const auto save = AtomicSave::begin(path, error);
  if (!save) return error;
  // Returning before commit leaves the target as it was.
  if (auto failed = save->write(data, size)) return failed;
  return save->commit();
}

std::optional<std::string> run_save_pdf(const CommandRequest& request) {
  const auto header = request.header("x-save-path");
  if (!header) return "missing x-save-path header";
  std::string error;
  const auto path = path_from_header(*header, error);
  if (!path) return error;
  // Checked before the save begins, so a wrong kind of body creates no temporary file.
  if (request.body_kind != CommandRequest::BodyKind::Bytes) return "expected binary body";
  return save_file_atomically(*path, request.body.data(), request.body.size());
}

void add_save_pdf_command(CommandTable& table) {
  table.add("save_pdf", [](const CommandRequest& request, ReplyPtr reply) {
    if (auto error = run_save_pdf(request)) {
      reply->reject(*error);
    } else {
      reply->resolve(nullptr);
    }
  });
}

}  // namespace velira
