/*
 * Builds small bundle tables by hand and reads them through `Bundle`, covering a good stream, an
 * unknown key and a stream that does not decompress. It also checks how `content_type_for` weighs
 * a key's extension against the bytes. The tables point at static arrays, which stay valid for as
 * long as the bundle reads them.
 */
#include "host/core/bundle.h"

// The bundle reader on tables of its own: runs without the generated bundle
// (the Windows build of the core has none).

#include <gtest/gtest.h>

#include <string>

namespace velira {
namespace {

TEST(Bundle, DecompressesAStreamOfTheBlob) {
  // 192 bytes of text as one brotli stream (quality 11), after 3 bytes of padding.
  static constexpr unsigned char kBlob[] = {
      0xee, 0xee, 0xee, 0x1b, 0xbf, 0x00, 0xf8, 0x45, 0x37, 0x97, 0xea, 0x5a, 0x10, 0xb3, 0xe9, 0xdd, 0x73,
      0xc3, 0x40, 0x38, 0x4c, 0xb3, 0x96, 0x89, 0x04, 0xcb, 0x1f, 0x5c, 0x2a, 0xaa, 0x9d, 0x6a, 0x2a, 0x11,
      0xe6, 0x50, 0xe5, 0x1b, 0x70, 0x07, 0x19, 0x8a, 0xab, 0xbf, 0xcd, 0x37, 0x69, 0x05};
  // The entry gives the key, the stream's offset in the blob, its compressed length and its
  // decompressed size. Offset 3 skips the padding, so the length is three less than the blob, and
  // 192 is the 48-character sentence four times.
  static constexpr bundle_data::AssetEntry kEntries[] = {{"/a.txt", 3, sizeof kBlob - 3, 192}};
  static constexpr std::uint32_t kSeeds[] = {0};
  const bundle_data::Tables tables{kEntries, kSeeds, {}, {}, {}, kBlob};
  const Bundle bundle(tables);
  const auto bytes = bundle.get("/a.txt");
  ASSERT_TRUE(bytes.has_value());
  std::string expected;
  for (int i = 0; i < 4; ++i) expected += "Velira PDF reads its pages from brotli streams. ";
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), expected);
  // The table has a single entry, so a lookup that did not compare the key itself could hand out
  // `/a.txt` here.
  EXPECT_FALSE(bundle.get("/b.txt").has_value());
}

// `contains` goes by the key alone, while `get` also has to decompress. A caller must therefore
// check the result of `get` even after `contains` said yes.
TEST(Bundle, DamagedStreamCountsAsAbsent) {
  static constexpr unsigned char kGarbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x01};
  static constexpr bundle_data::AssetEntry kEntries[] = {{"/a.txt", 0, sizeof kGarbage, 10}};
  static constexpr std::uint32_t kSeeds[] = {0};
  const bundle_data::Tables tables{kEntries, kSeeds, {}, {}, {}, kGarbage};
  const Bundle bundle(tables);
  EXPECT_TRUE(bundle.contains("/a.txt"));
  EXPECT_FALSE(bundle.get("/a.txt").has_value());
}

TEST(ContentType, ByExtensionAndByContent) {
  const std::vector<unsigned char> wasm{0x00, 'a', 's', 'm', 1, 0, 0, 0};
  const std::vector<unsigned char> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const std::vector<unsigned char> gif{'G', 'I', 'F', '8', '9', 'a'};
  const std::vector<unsigned char> text{'h', 'i'};
  EXPECT_EQ(content_type_for("/web/viewer.html", text), "text/html");
  EXPECT_EQ(content_type_for("/web/viewer.mjs", text), "text/javascript");
  EXPECT_EQ(content_type_for("/about.js", text), "text/javascript");
  EXPECT_EQ(content_type_for("/web/viewer.css", text), "text/css");
  EXPECT_EQ(content_type_for("/web/locale/locale.json", text), "application/json");
  EXPECT_EQ(content_type_for("/web/images/x.svg", text), "image/svg+xml");
  EXPECT_EQ(content_type_for("/web/wasm/jbig2.wasm", wasm), "application/wasm");
  EXPECT_EQ(content_type_for("/brand/icon.png", png), "image/png");
  EXPECT_EQ(content_type_for("/web/images/loading-icon.gif", gif), "image/gif");
  // The text types above all pass the same two bytes, so there the extension decides. For a `.png`
  // name the content must agree: plain text under it falls back to the generic type.
  EXPECT_EQ(content_type_for("/brand/fake.png", text), "application/octet-stream");
}

}  // namespace
}  // namespace velira
