#pragma once
// A range of an open file as the IStream a WebView2 response reads: bytes
// are read as the page takes them, never the whole range at once.

#include <objidl.h>

#include <cstdint>

#include "host/core/unique_fd.h"
#include "host/win/com_ptr.h"

namespace velira {

ComPtr<IStream> file_range_stream(UniqueFd file, std::uint64_t first, std::uint64_t length);

}  // namespace velira
