#include "host/core/paths_from_args.h"

#include <algorithm>
#include <cctype>

#include "host/core/percent_encoding.h"
#include "host/core/utf8.h"

namespace velira {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The scheme of an absolute URL, lower-cased, or empty when `text` has none.
std::string url_scheme(std::string_view text) {
  if (text.empty() || !is_ascii_alpha(text[0])) return {};
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return lower(text.substr(0, i));
    if (!is_ascii_alpha(c) && !std::isdigit(static_cast<unsigned char>(c)) && c != '+' &&
        c != '-' && c != '.') {
      return {};
    }
  }
  return {};
}

// What a URL parser strips from both ends: C0 controls and spaces.
std::string_view trim_url_spaces(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// `path` against `base` when relative; "./" in front is dropped. An empty
// entry is no path and stays empty.
std::string absolute_path(std::string_view path, std::string_view base) {
  if (path.empty() || path.front() == '/' || base.empty()) return std::string(path);
  while (path.starts_with("./")) {
    path.remove_prefix(2);
    while (path.starts_with('/')) path.remove_prefix(1);
  }
  if (path == ".") path = {};
  std::string joined(base);
  if (!joined.ends_with('/')) joined += '/';
  joined += path;
  if (joined.size() > 1 && joined.ends_with('/') && path.empty()) joined.pop_back();
  return joined;
}

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

// `path` against the Windows folder `base` when relative: "a.pdf" and
// ".\\a.pdf" join it, "\\a.pdf" takes its drive, "C:a.pdf" joins it when
// it is on drive C:. Drive-absolute and UNC paths, and a drive-relative
// path on another drive (whose folder only that drive knows), stay as given.
std::string absolute_windows_path(std::string_view path, std::string_view base) {
  if (path.empty() || base.empty()) return std::string(path);
  const bool has_drive = path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':';
  const bool base_has_drive = base.size() >= 2 && is_drive_letter(base[0]) && base[1] == ':';
  if (has_drive) {
    if (path.size() > 2 && is_windows_separator(path[2])) return std::string(path);
    if (!base_has_drive || (path[0] | 0x20) != (base[0] | 0x20)) return std::string(path);
    path.remove_prefix(2);  // the drive's folder is `base`
  } else if (!path.empty() && is_windows_separator(path[0])) {
    if (path.size() > 1 && is_windows_separator(path[1])) return std::string(path);  // UNC
    return base_has_drive ? std::string(base.substr(0, 2)) + std::string(path) : std::string(path);
  }
  while (path.size() >= 2 && path[0] == '.' && is_windows_separator(path[1])) {
    path.remove_prefix(2);
    while (!path.empty() && is_windows_separator(path.front())) path.remove_prefix(1);
  }
  if (path == ".") path = {};
  std::string joined(base);
  if (!path.empty() && !is_windows_separator(joined.back())) joined += '\\';
  joined += path;
  return joined;
}

struct FileUrl {
  std::string host;                   // empty for the local machine
  std::vector<std::string> segments;  // still percent-encoded, dot segments resolved
};

bool is_drive_segment(std::string_view segment) {
  if (segment.size() == 2) return is_ascii_alpha(segment[0]) && (segment[1] == ':' || segment[1] == '|');
  return segment.size() == 4 && is_ascii_alpha(segment[0]) && segment[1] == '%' && segment[2] == '3' &&
         (segment[3] == 'A' || segment[3] == 'a');
}

FileUrl parse_file_url(std::string_view url) {
  std::string rest(url.substr(url.find(':') + 1));
  std::replace(rest.begin(), rest.end(), '\\', '/');  // file URLs treat "\" as "/"
  rest = rest.substr(0, rest.find_first_of("?#"));

  FileUrl parsed;
  std::string_view path = rest;
  if (path.starts_with("//")) {
    path.remove_prefix(2);
    const auto slash = path.find('/');
    parsed.host = lower(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
  }
  if (parsed.host == "localhost") parsed.host.clear();
  if (path.starts_with('/')) path.remove_prefix(1);

  std::vector<std::string> raw;
  for (std::size_t start = 0;;) {
    const auto end = std::min(path.find('/', start), path.size());
    raw.emplace_back(path.substr(start, end - start));
    if (end == path.size()) break;
    start = end + 1;
  }
  if (raw.size() == 1 && raw[0].empty()) raw.clear();

  // Dot segments are resolved as URL parsers do; a dot segment at the end
  // leaves an empty last segment (a trailing slash).
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::string folded = lower(raw[i]);
    const bool is_last = i + 1 == raw.size();
    if (folded == ".." || folded == ".%2e" || folded == "%2e." || folded == "%2e%2e") {
      // The drive letter is never taken away by "..".
      const bool only_drive = parsed.segments.size() == 1 && is_drive_segment(parsed.segments[0]);
      if (!parsed.segments.empty() && !only_drive) parsed.segments.pop_back();
      if (is_last) parsed.segments.emplace_back();
    } else if (folded == "." || folded == "%2e") {
      if (is_last) parsed.segments.emplace_back();
    } else {
      parsed.segments.push_back(raw[i]);
    }
  }
  return parsed;
}

// One segment's name. An encoded separator ("%2F", on Windows also "%5C")
// is refused as GLib refuses it: decoded, it would split the name in two and
// could climb out of the folders the URL names ("..%2F..%2Fetc").
std::optional<std::string> decode_segment(std::string_view segment, PathRule rule) {
  std::string decoded = percent_decode(segment);
  if (!is_utf8(decoded) || decoded.find('\0') != std::string::npos) return std::nullopt;
  const std::string_view separators = rule == PathRule::Windows ? std::string_view("/\\") : std::string_view("/");
  if (decoded.find_first_of(separators) != std::string::npos) return std::nullopt;
  return decoded;
}

std::optional<std::string> to_windows_path(const FileUrl& url) {
  std::string path;
  auto segment = url.segments.begin();
  if (url.host.empty()) {
    if (segment == url.segments.end() || !is_drive_segment(*segment)) return std::nullopt;
    path = std::string(1, (*segment)[0]) + ":";
    ++segment;
  } else if (url.host == "." || url.host == "..") {
    return std::nullopt;  // a server named like a dot segment would name a parent folder
  } else {
    path = "\\\\" + url.host;
  }
  for (; segment != url.segments.end(); ++segment) {
    auto decoded = decode_segment(*segment, PathRule::Windows);
    if (!decoded) return std::nullopt;
    path += "\\" + *decoded;
  }
  return path;
}

std::optional<std::string> to_posix_path(const FileUrl& url) {
  if (!url.host.empty()) return std::nullopt;
  std::string path;
  for (const auto& segment : url.segments) {
    auto decoded = decode_segment(segment, PathRule::Posix);
    if (!decoded) return std::nullopt;
    path += "/" + *decoded;
  }
  return path.empty() ? "/" : path;
}

}  // namespace

std::optional<std::string> file_url_to_path(std::string_view url, PathRule rule) {
  if (url_scheme(url) != "file") return std::nullopt;
  const FileUrl parsed = parse_file_url(url);
  return rule == PathRule::Windows ? to_windows_path(parsed) : to_posix_path(parsed);
}

bool is_option(std::string_view argument, bool& options_ended) {
  if (options_ended) return false;
  if (argument == "--") {
    options_ended = true;
    return true;
  }
  return !argument.empty() && argument[0] == '-';
}

LaunchPaths paths_from_args(const std::vector<std::string>& arguments, std::string_view working_directory,
                            PathRule rule) {
  LaunchPaths result;
  bool options_ended = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& entry = arguments[i];
    if (is_option(entry, options_ended)) continue;
    const std::string_view url = trim_url_spaces(entry);
    if (url_scheme(url) == "file") {
      if (auto converted = file_url_to_path(url, rule)) {
        result.paths.push_back(std::move(*converted));
      } else {
        result.dropped.push_back(entry);
      }
    } else if (url_scheme(url).size() > 1) {
      result.paths.push_back(entry);  // another scheme's URL (one letter is a drive)
    } else if (rule == PathRule::Windows) {
      result.paths.push_back(absolute_windows_path(entry, working_directory));
    } else {
      result.paths.push_back(absolute_path(entry, working_directory));
    }
  }
  return result;
}

}  // namespace velira
