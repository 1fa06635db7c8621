#include "asset_paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "percent_escape.h"

namespace tallyvane {
namespace {

// Decodes every %XX escape. A '%' that escaped_byte cannot read fails the whole path instead of
// being kept as it is, unlike the form decoder in callback_relay.cc.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const auto byte = escaped_byte(text, i);
    if (!byte) return std::nullopt;
    out += *byte;
    // Skips the two hex digits just consumed; the loop's ++i then moves past them.
    i += 2;
  }
  return out;
}

// Looked up by the exact lower-case extension; extensions not listed fall back to
// application/octet-stream in content_type_for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kContentTypes = {{
    {"html", "text/html"},        {"js", "text/javascript"},    {"mjs", "text/javascript"},
    {"css", "text/css"},          {"json", "application/json"}, {"map", "application/json"},
    {"txt", "text/plain"},        {"svg", "image/svg+xml"},     {"png", "image/png"},
    {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
    {"webp", "image/webp"},       {"ico", "image/x-icon"},      {"woff", "font/woff"},
    {"woff2", "font/woff2"},      {"ttf", "font/ttf"},          {"otf", "font/otf"},
    {"wasm", "application/wasm"},
}};

}  // namespace

std::optional<std::string> asset_relative_path(std::string_view request_path) {
  const auto decoded = percent_decode(request_path);
  if (!decoded) return std::nullopt;
  // Checked after decoding, so %00 and %5C are refused just like a literal NUL or backslash.
  if (decoded->find('\0') != std::string::npos || decoded->find('\\') != std::string::npos)
    return std::nullopt;

  std::string relative;
  std::string_view rest = *decoded;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    // Empty segments from leading, doubled or trailing slashes are dropped, so
    // "//assets///font.woff2" becomes "assets/font.woff2".
    if (segment.empty()) continue;
    // A dot segment refuses the whole path instead of being resolved, so even "/./index.html"
    // fails.
    if (segment == "." || segment == "..") return std::nullopt;
    if (!relative.empty()) relative += '/';
    relative += segment;
  }
  // A path with no segments, such as "/" or "", serves the entry page.
  if (relative.empty()) return std::string("index.html");
  return relative;
}

std::string_view content_type_for(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  const std::size_t slash = file_name.rfind('/');
  // A dot before the last slash belongs to a directory name, so "assets.d/noextension" gets the
  // default type.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  // Only the text after the last dot counts, lower-cased: "archive.tar.unknown" looks up "unknown"
  // and "worker.MJS" matches "mjs".
  std::string extension(file_name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kContentTypes) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace tallyvane
