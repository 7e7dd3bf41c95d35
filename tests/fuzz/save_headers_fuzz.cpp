// The save command's headers: target path, base file, base length and
// validator, checked against the paths the user granted. Nothing is written.
// Input: one byte of flags (which headers are sent, binary body or not),
// then the four header values separated by line breaks.
#include "host/core/local_files.h"
#include "host/core/utf8.h"
#include "tests/fuzz/check.h"

using namespace velira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const PathGrants* const grants = [] {
    auto* made = new PathGrants;
    made->grant_read({"/home/user/a.pdf", "/a"});
    made->grant_write({"/home/user/out.pdf", "/b"});
    return made;
  }();
  const std::uint8_t flags = data[0];
  const auto fields = fuzz::split(fuzz::as_text(data + 1, size - 1), '\n');
  static constexpr const char* kHeaders[] = {"x-save-path", "x-save-base", "x-save-base-length",
                                             "x-save-base-validator"};
  CommandRequest request;
  request.body_kind = (flags & 0x10) ? CommandRequest::BodyKind::Json : CommandRequest::BodyKind::Bytes;
  for (std::size_t i = 0; i < 4 && i < fields.size(); ++i) {
    if (flags & (1u << i)) request.headers[kHeaders[i]] = fields[i];
  }

  for (const auto& field : fields) {
    if (const auto path = path_from_header(field)) {
      FUZZ_CHECK(is_utf8(*path));
    } else {
      FUZZ_CHECK(!path.error().message.empty());
    }
  }

  const auto checked = save_target(request, *grants);
  if (!checked) {
    FUZZ_CHECK(!checked.error().message.empty());
    return 0;
  }
  const SaveTarget& target = *checked;
  FUZZ_CHECK(request.body_kind == CommandRequest::BodyKind::Bytes);
  FUZZ_CHECK(target.path.empty() || grants->may_write(target.path));
  if (target.base) {
    FUZZ_CHECK(grants->may_read(target.base->path) && !target.base->validator.empty());
  }
  return 0;
}
