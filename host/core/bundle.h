#pragma once
// The asset bundle compiled into the program: every page file, stored as one
// brotli stream each, found by exact asset key through a perfect hash.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/bundle_data.h"

namespace velira {

class Bundle {
 public:
  explicit Bundle(const bundle_data::Tables& tables = bundle_data::tables());

  // The file's bytes, decompressed into a buffer of their own. Absent for an
  // unknown key (exact, case-sensitive match) and for a damaged stream.
  std::optional<std::vector<unsigned char>> get(std::string_view key) const;
  bool contains(std::string_view key) const;

  // The script hash list followed by the page's own inline-script hashes.
  std::vector<std::string> script_hashes_for_page(std::string_view page_key) const;

  std::span<const bundle_data::AssetEntry> entries() const { return tables_.assets; }

 private:
  const bundle_data::AssetEntry* find(std::string_view key) const;
  const bundle_data::Tables& tables_;
};

// The content type of an answer for `key`, judged by its extension and, for
// WebAssembly and raster images, by the bytes themselves.
std::string content_type_for(std::string_view key, std::span<const unsigned char> bytes);

}  // namespace velira
