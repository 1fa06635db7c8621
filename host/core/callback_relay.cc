/*
 * Pulls form fields out of a callback address's query and finds the sign-in code. sign_in_code
 * cuts out the query with query_of and splits it with decode_form. It then returns the first field
 * named exactly "code". decode_component turns each name and value into valid UTF-8 and keeps
 * malformed escapes as they are.
 */
#include "callback_relay.h"

#include "percent_escape.h"
#include "utf8.h"

namespace tallyvane {
namespace {

std::string decode_component(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // '+' is a space in form encoding. An escaped plus, "%2B", is decoded by the next branch, so
    // "a%2Bb+c" gives "a+b c".
    if (c == '+') {
      bytes += ' ';
    } else if (const auto byte = escaped_byte(text, i)) {
      bytes += *byte;
      i += 2;
    } else {
      bytes += c;  // a "%" without two hex digits stays as it is
    }
  }
  // Bytes decoded from escapes, such as "%FF", may be ill-formed UTF-8; the lossy conversion
  // replaces them, so every returned field is valid UTF-8.
  return to_utf8_lossy(bytes);
}

}  // namespace

std::vector<FormField> decode_form(std::string_view query) {
  std::vector<FormField> fields;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty pieces from "&&" or a trailing "&" are skipped.
    if (piece.empty()) continue;
    // Split only at the first '=', so "code=a=b=c" yields the value "a=b=c"; a piece without '='
    // gets an empty value.
    const std::size_t eq = piece.find('=');
    const std::string_view name = piece.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    // Names are decoded like values, so "co%64e" matches "code".
    fields.emplace_back(decode_component(name), decode_component(value));
  }
  return fields;
}

std::optional<std::string_view> query_of(std::string_view address) {
  // The fragment is cut first, so a '?' inside it never starts a query.
  address = address.substr(0, address.find('#'));
  const std::size_t question = address.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  return address.substr(question + 1);
}

std::optional<std::string> sign_in_code(std::string_view address) {
  const auto query = query_of(address);
  if (!query) return std::nullopt;
  for (auto& [name, value] : decode_form(*query)) {
    // The first match wins; later fields with the same name are ignored.
    if (name == "code") return std::move(value);
  }
  return std::nullopt;
}

}  // namespace tallyvane
