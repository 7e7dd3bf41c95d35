// What compression costs when serving: the time to produce every asset the
// viewer page loads through Bundle::get (brotli, as the app scheme does)
// against copying the same bytes from memory, measured in the same run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/core/bundle.h"

namespace {

// The excluded prefixes are tested first, since the extension alone would let them in:
// "/about.html" ends in ".html" but is turned away by "/about".
bool loaded_by_viewer_page(std::string_view key) {
  if (key.starts_with("/web/cmaps/") || key.starts_with("/web/standard_fonts/") || key.starts_with("/brand/") ||
      key.starts_with("/about")) {
    return false;
  }
  for (auto ext : {".html", ".mjs", ".js", ".css", ".json", ".ftl", ".svg", ".gif", ".wasm", ".png"}) {
    if (key.ends_with(ext)) return true;
  }
  return false;
}

// Sorts the times of all runs and takes the middle one, so a single slow run hardly moves the
// result: of 21 runs it is the 11th smallest. `runs` must be at least 1, as an empty list has no
// middle.
template <typename Fn>
double median_ms(int runs, Fn&& fn) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  const velira::Bundle bundle;
  std::vector<std::string> keys;
  std::map<std::string, std::vector<unsigned char>> plain;
  std::size_t bytes = 0;
  std::size_t stored = 0;
  for (const auto& entry : bundle.entries()) {
    if (!loaded_by_viewer_page(entry.key)) continue;
    keys.emplace_back(entry.key);
    // Decompressed ahead of the timing, so the copy loop below pays for no brotli work.
    plain[std::string(entry.key)] = *bundle.get(entry.key);
    bytes += entry.size;
    stored += entry.stored;
  }
  // Both loops add to this sum and the exit status depends on it, so the measured work has a
  // visible result.
  std::size_t sink = 0;
  const double compressed = median_ms(21, [&] {
    for (const auto& key : keys) sink += bundle.get(key)->size();
  });
  const double uncompressed = median_ms(21, [&] {
    // The temporary vector makes the copy being timed.
    for (const auto& key : keys) sink += std::vector<unsigned char>(plain.at(key)).size();
  });
  std::printf("assets the viewer page loads: %zu files, %zu bytes (stored as %zu)\n", keys.size(), bytes, stored);
  std::printf("brotli from the bundle: %.2f ms   copy from memory: %.2f ms   ratio: %.1fx\n", compressed,
              uncompressed, compressed / uncompressed);
  return sink == 0;
}
