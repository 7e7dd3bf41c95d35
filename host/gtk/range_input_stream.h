#pragma once
// A GInputStream over one byte range of an open file, read with pread(2), so
// answering a range request never reads more of the file than was asked for.

#include <gio/gio.h>

#include <cstdint>

G_BEGIN_DECLS
#define VELIRA_TYPE_RANGE_INPUT_STREAM (velira_range_input_stream_get_type())
G_DECLARE_FINAL_TYPE(VeliraRangeInputStream, velira_range_input_stream, VELIRA, RANGE_INPUT_STREAM, GInputStream)
G_END_DECLS

namespace velira {

// Takes ownership of `fd`, which is closed with the stream.
GInputStream* range_input_stream_new(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace velira
