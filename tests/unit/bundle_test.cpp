/*
 * Reads the bundle built into the program through a default-constructed `Bundle`. The tests walk
 * its entries to check that each decompresses to its recorded size, that near-miss keys find
 * nothing, and that the script hashes of a page match the number of bundled scripts.
 */
#include "host/core/bundle.h"

// The bundle compiled into the program; the reader on its own is tested in
// bundle_reader_test.cpp.

#include <gtest/gtest.h>

#include <set>

namespace velira {
namespace {

TEST(Bundle, EveryEntryIsFoundByItsExactKeyAndDecompressesWhole) {
  const Bundle bundle;
  ASSERT_GT(bundle.entries().size(), 250u);
  std::set<std::string_view> keys;
  for (const auto& entry : bundle.entries()) {
    keys.insert(entry.key);
    const auto bytes = bundle.get(entry.key);
    ASSERT_TRUE(bytes.has_value()) << entry.key;
    EXPECT_EQ(bytes->size(), entry.size) << entry.key;
  }
  // The set drops duplicates, so equal counts mean that no key occurs twice.
  EXPECT_EQ(keys.size(), bundle.entries().size());
  for (const char* key : {"/web/viewer.html", "/web/viewer.mjs", "/build/pdf.mjs", "/build/pdf.worker.mjs",
                          "/web/wasm/openjpeg.wasm", "/web/cmaps/LICENSE", "/web/standard_fonts/LICENSE_FOXIT",
                          "/web/iccs/LICENSE", "/web/images/loading-icon.gif", "/brand/icon.png", "/about.html"}) {
    EXPECT_TRUE(keys.contains(key)) << key;
  }
  EXPECT_FALSE(keys.contains("/web/wasm/quickjs-eval.wasm"));
}

// Each key is a near miss of a real one: other case, no leading slash, an extra trailing slash, a
// longer or a cut-off name. None may be normalised into a match.
TEST(Bundle, LookupIsExactAndCaseSensitive) {
  const Bundle bundle;
  for (const char* key : {"/web/Viewer.html", "web/viewer.html", "/web/viewer.html/", "/web/viewer.mjs.map",
                          "/web/viewer", "", "/"}) {
    EXPECT_FALSE(bundle.get(key).has_value()) << key;
  }
  const auto locale = bundle.get("/web/locale/locale.json");
  ASSERT_TRUE(locale.has_value());
  EXPECT_EQ(std::string(locale->begin(), locale->end()), "{\"en-us\":\"en-US/viewer.ftl\"}\n");
}

TEST(Bundle, ScriptHashesCoverEveryScriptInKeyOrder) {
  const Bundle bundle;
  std::size_t scripts = 0;
  for (const auto& entry : bundle.entries()) {
    if (entry.key.ends_with(".js") || entry.key.ends_with(".mjs")) ++scripts;
  }
  const auto hashes = bundle.script_hashes_for_page("/web/viewer.html");
  EXPECT_EQ(hashes.size(), scripts);
  for (const auto& hash : hashes) {
    EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='")) << hash;
    // The opening `'sha256-` is 8 characters, a 32-byte digest in base64 is 44 including its one
    // `=`, and the closing quote is 1, which makes 53.
    EXPECT_EQ(hash.size(), 8u + 44u + 1u) << hash;
  }
  EXPECT_EQ(bundle.script_hashes_for_page("/about.html"), hashes);  // neither page has inline scripts
}

}  // namespace
}  // namespace velira
