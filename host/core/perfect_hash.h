#pragma once
// Lookup side of the build-time perfect hash (tools/perfect_hash.mjs).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velira {

constexpr std::uint32_t perfect_hash_key(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = 0x811c9dc5u ^ seed;
  for (unsigned char byte : key) {
    h = (h ^ byte) * 0x01000193u;
  }
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

// The only slot `key` can occupy in a table of `slot_count` entries, or
// nothing for an empty table. The caller still compares the stored key.
inline std::optional<std::size_t> perfect_hash_slot(std::string_view key,
                                                    std::span<const std::uint32_t> seeds,
                                                    std::size_t slot_count) {
  if (slot_count == 0 || seeds.empty()) return std::nullopt;
  const std::uint32_t seed = seeds[perfect_hash_key(key, 0) % seeds.size()];
  return perfect_hash_key(key, seed) % slot_count;
}

}  // namespace velira
