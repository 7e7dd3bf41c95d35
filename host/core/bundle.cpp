/*
 * Looks up assets and pages by key in prebuilt tables and unpacks one asset per request. Both
 * lookups hash the key to a slot and then compare the key stored there. The bundle changes nothing
 * after construction; it keeps a reference to the tables, which must outlive it. Content types are
 * worked out separately, from the key first and the leading bytes second.
 */
#include "host/core/bundle.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "host/core/perfect_hash.h"

namespace velira {

Bundle::Bundle(const bundle_data::Tables& tables) : tables_(tables) {}

const bundle_data::AssetEntry* Bundle::find(std::string_view key) const {
  const auto slot = perfect_hash_slot(key, tables_.asset_seeds, tables_.assets.size());
  if (!slot) return nullptr;
  const auto& entry = tables_.assets[*slot];
  // A perfect hash is free of collisions only among the keys it was built from; an unknown key can
  // land on a used slot, so the comparison decides.
  return entry.key == key ? &entry : nullptr;
}

bool Bundle::contains(std::string_view key) const { return find(key) != nullptr; }

std::optional<std::vector<unsigned char>> Bundle::get(std::string_view key) const {
  const auto* entry = find(key);
  if (!entry) return std::nullopt;
  std::vector<unsigned char> out(entry->size);
  // Goes in as the buffer's capacity and comes back as the number of bytes written. A stream that
  // needs more room fails to decode, and one that ends short is caught by comparing with `size`.
  size_t decoded_size = out.size();
  const auto result = BrotliDecoderDecompress(entry->stored, tables_.blob + entry->offset,
                                              &decoded_size, out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry->size) return std::nullopt;
  return out;
}

std::vector<std::string> Bundle::script_hashes_for_page(std::string_view page_key) const {
  // The shared hashes apply to any page, so an unknown page key still gets these, just without
  // inline ones.
  std::vector<std::string> hashes(tables_.script_hashes.begin(), tables_.script_hashes.end());
  const auto slot = perfect_hash_slot(page_key, tables_.page_seeds, tables_.pages.size());
  if (slot && tables_.pages[*slot].key == page_key) {
    for (auto hash : tables_.pages[*slot].inline_script_hashes) hashes.emplace_back(hash);
  }
  return hashes;
}

namespace {

bool starts_with_bytes(std::span<const unsigned char> bytes, std::string_view magic) {
  // The size test must come first, since std::equal would otherwise read past the end of a short
  // file.
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](char m, unsigned char b) { return static_cast<unsigned char>(m) == b; });
}

std::string_view sniffed_type(std::span<const unsigned char> bytes) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the leading zero byte; as a plain C string this magic would be empty and
  // match every file.
  if (starts_with_bytes(bytes, "\0asm"sv)) return "application/wasm";
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with_bytes(bytes, "GIF87a"sv) || starts_with_bytes(bytes, "GIF89a"sv)) return "image/gif";
  if (starts_with_bytes(bytes, "\xff\xd8\xff"sv)) return "image/jpeg";
  return {};
}

}  // namespace

std::string content_type_for(std::string_view key, std::span<const unsigned char> bytes) {
  struct ByExtension {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<ByExtension, 8> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".ftl", "text/plain"},
      {".txt", "text/plain"},
  }};
  // The extension wins over the bytes, and the match is case-sensitive: "/a.JS" falls through to
  // the sniffing below.
  for (const auto& [extension, type] : kTypes) {
    if (key.ends_with(extension)) return std::string(type);
  }
  if (auto type = sniffed_type(bytes); !type.empty()) return std::string(type);
  return "application/octet-stream";
}

}  // namespace velira
