/*
 * Serves a fixed byte range of an open file as a GIO input stream. Each successful read moves the
 * offset forward and the remaining count down by the same amount, so their sum stays at the end of
 * the range. The stream owns the descriptor until it is closed or finalized, whichever comes
 * first.
 */
#include "host/gtk/range_input_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

struct _VeliraRangeInputStream {
  GInputStream parent_instance;
  int fd;
  std::uint64_t offset;     // next byte to read
  std::uint64_t remaining;  // bytes left in the range
};

G_DEFINE_TYPE(VeliraRangeInputStream, velira_range_input_stream, G_TYPE_INPUT_STREAM)

namespace {

gssize range_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  auto* self = VELIRA_RANGE_INPUT_STREAM(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  // The minimum is taken in 64 bits before narrowing: a 4096-byte buffer with 100 bytes left asks
  // for 100. Zero, from a used-up or empty range, is GIO's end of stream.
  const auto wanted = static_cast<size_t>(std::min<std::uint64_t>(count, self->remaining));
  if (wanted == 0) return 0;
  ssize_t got;
  do {
    got = pread(self->fd, buffer, wanted, static_cast<off_t>(self->offset));
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    // errno is copied first, because the GLib calls that build the error may change it.
    const int code = errno;
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(code), g_strerror(code));
    return -1;
  }
  // A file that shrank while being read: the answer announced more bytes
  // than there are, so it fails instead of ending short.
  if (got == 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "the file became shorter while it was read");
    return -1;
  }
  // A short read is normal: 60 bytes got at offset 500 with 100 remaining leave 40 at 560 for the
  // next call.
  self->remaining -= static_cast<std::uint64_t>(got);
  self->offset += static_cast<std::uint64_t>(got);
  return got;
}

gboolean range_close(GInputStream* stream, GCancellable*, GError**) {
  auto* self = VELIRA_RANGE_INPUT_STREAM(stream);
  if (self->fd >= 0) {
    close(self->fd);
    // Marks the descriptor as closed, so the call from range_finalize cannot close a number that
    // something else has since been given.
    self->fd = -1;
  }
  return TRUE;
}

void range_finalize(GObject* object) {
  range_close(G_INPUT_STREAM(object), nullptr, nullptr);
  G_OBJECT_CLASS(velira_range_input_stream_parent_class)->finalize(object);
}

}  // namespace

static void velira_range_input_stream_class_init(VeliraRangeInputStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = range_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = range_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = range_close;
}

// GObject zero-fills instances and 0 is a valid descriptor, so the empty state has to be set to
// -1.
static void velira_range_input_stream_init(VeliraRangeInputStream* self) { self->fd = -1; }

namespace velira {

GInputStream* range_input_stream_new(UniqueFd fd, std::uint64_t offset, std::uint64_t length) {
  auto* self = VELIRA_RANGE_INPUT_STREAM(g_object_new(VELIRA_TYPE_RANGE_INPUT_STREAM, nullptr));
  self->fd = fd.release();
  self->offset = offset;
  self->remaining = length;
  return G_INPUT_STREAM(self);
}

}  // namespace velira
