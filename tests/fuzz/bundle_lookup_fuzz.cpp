// Asset lookups by the key a request's path names, content types judged
// from key and bytes, and a damaged compressed stream.
// Input: one byte choosing the case, then the key, or (damaged stream) two
// bytes of decompressed size and the stream itself.
#include <array>

#include "host/core/bundle.h"
#include "host/core/percent_encoding.h"
#include "tests/fuzz/check.h"

using namespace velira;

namespace {

void look_up(std::string_view path) {
  static const Bundle bundle;
  const std::string key = percent_decode(path);
  const auto bytes = bundle.get(key);
  FUZZ_CHECK(bytes.has_value() == bundle.contains(key));
  if (bytes) FUZZ_CHECK(!content_type_for(key, *bytes).empty());
  const auto hashes = bundle.script_hashes_for_page(key);
  FUZZ_CHECK(hashes.size() >= Bundle().script_hashes_for_page("").size());
}

// One entry whose stored stream is the input: a damaged stream gives nothing.
void damaged_stream(std::span<const std::uint8_t> input) {
  if (input.size() < 2) return;
  const std::uint32_t decoded_size = input[0] | (input[1] << 8);
  const auto stream = input.subspan(2);
  static constexpr std::string_view kKey = "/web/x.bin";
  const std::array<bundle_data::AssetEntry, 1> assets{
      {{kKey, 0, static_cast<std::uint32_t>(stream.size()), decoded_size}}};
  const std::array<std::uint32_t, 1> seeds{0};
  const bundle_data::Tables tables{assets, seeds, {}, {}, {}, stream.data()};
  const Bundle bundle(tables);
  if (const auto bytes = bundle.get(kKey)) {
    FUZZ_CHECK(bytes->size() == decoded_size);
    FUZZ_CHECK(!content_type_for(kKey, *bytes).empty());
  }
  FUZZ_CHECK(!bundle.get("/web/y.bin"));
  FUZZ_CHECK(content_type_for("/a", stream) != "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    damaged_stream({data + 1, size - 1});
  } else {
    look_up(fuzz::as_text(data + 1, size - 1));
  }
  return 0;
}
