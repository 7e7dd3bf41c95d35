/*
 * Serves a stretch of an open file as a read-only COM stream that can seek. The object owns the
 * file and counts its position from the start of the range; Read adds the range's offset to find
 * the place in the file. One mutex covers the position, so overlapping calls cannot read the same
 * bytes twice or lose a step.
 */
#include "host/win/file_range_stream.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "host/win/com_object.h"

namespace velira {

namespace {

class FileRangeStream final : public ComObject<IStream> {
 public:
  FileRangeStream(UniqueFd file, std::uint64_t first, std::uint64_t length)
      : ComObject({&IID_IStream}), file_(std::move(file)), first_(first), length_(length) {}

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override {
    std::lock_guard lock(mutex_);
    // Seek may leave the position past the end; the min keeps the unsigned subtraction from
    // wrapping, and nothing is left. At position 90 of a 100-byte range, a read of 64 is cut to 10
    // and returns S_FALSE.
    const std::uint64_t left = length_ - std::min(position_, length_);
    DWORD wanted = static_cast<DWORD>(std::min<std::uint64_t>(size, left));
    DWORD got = 0;
    if (wanted > 0) {
      // Each read names its own offset, so the file's shared pointer does not matter. The offset
      // goes in two halves: 0x100000005 becomes OffsetHigh 1 and Offset 5.
      OVERLAPPED at{};
      const std::uint64_t offset = first_ + position_;
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      // Borrowed from the descriptor, which still owns it, so it must not be closed here.
      const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file_.get()));
      // Past the end of a file that shrank since it was opened, ReadFile
      // fails with ERROR_HANDLE_EOF: the stream ends there, as at its own end.
      if (!::ReadFile(handle, buffer, wanted, &got, &at)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_HANDLE_EOF) return HRESULT_FROM_WIN32(error);
        got = 0;
      }
    }
    position_ += got;
    if (read) *read = got;
    return got < size ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) override {
    std::lock_guard lock(mutex_);
    std::int64_t base = 0;
    if (origin == STREAM_SEEK_CUR) base = static_cast<std::int64_t>(position_);
    else if (origin == STREAM_SEEK_END) base = static_cast<std::int64_t>(length_);
    else if (origin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
    const std::int64_t target = base + move.QuadPart;
    // A move to before the range is refused and leaves the position alone. One past the end is
    // accepted, and the next Read returns no bytes.
    if (target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<std::uint64_t>(target);
    if (new_position) new_position->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = length_;
    stat->grfMode = STGM_READ;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  std::mutex mutex_;
  UniqueFd file_;
  std::uint64_t first_;
  std::uint64_t length_;
  std::uint64_t position_ = 0;
};

}  // namespace

// The new object already counts one reference; retain would add a second that nobody releases.
ComPtr<IStream> file_range_stream(UniqueFd file, std::uint64_t first, std::uint64_t length) {
  return ComPtr<IStream>::adopt(new FileRangeStream(std::move(file), first, length));
}

}  // namespace velira
