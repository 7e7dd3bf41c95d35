#pragma once
// A GInputStream over one byte range of an open file, read with pread(2), so
// answering a range request never reads more of the file than was asked for.

#include <gio/gio.h>

#include <cstdint>

#include "host/core/unique_fd.h"

G_BEGIN_DECLS
#define VELIRA_TYPE_RANGE_INPUT_STREAM (velira_range_input_stream_get_type())
G_DECLARE_FINAL_TYPE(VeliraRangeInputStream, velira_range_input_stream, VELIRA, RANGE_INPUT_STREAM, GInputStream)
G_END_DECLS

namespace velira {

// The stream owns `fd` and closes it. A file that turns out shorter than
// the range fails the read.
GInputStream* range_input_stream_new(UniqueFd fd, std::uint64_t offset, std::uint64_t length);

}  // namespace velira
