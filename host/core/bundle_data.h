#pragma once
// Layout of the tables that tools/pack_bundle.mjs generates at build time.

#include <cstdint>
#include <span>
#include <string_view>

namespace velira::bundle_data {

struct AssetEntry {
  std::string_view key;    // "/" + path inside the bundle, case-sensitive
  std::uint32_t offset;    // of the brotli stream inside the blob
  std::uint32_t stored;    // length of the brotli stream
  std::uint32_t size;      // length of the file once decompressed
};

struct PageEntry {
  std::string_view key;
  std::span<const std::string_view> inline_script_hashes;
};

struct Tables {
  std::span<const AssetEntry> assets;  // in perfect-hash slot order
  std::span<const std::uint32_t> asset_seeds;
  std::span<const PageEntry> pages;    // in perfect-hash slot order
  std::span<const std::uint32_t> page_seeds;
  std::span<const std::string_view> script_hashes;  // in key order
  const unsigned char* blob;
};

const Tables& tables();

}  // namespace velira::bundle_data
