/*
 * Decides whether the page may hand an address to the system handler. It returns Done or a refusal
 * text that starts with "Refused to open the address: ". Checks run in order: length and
 * characters first, then a scheme that must start with a letter and be on the allow list. Last
 * come per-scheme rules: web links need a host, mail and telephone links need something after the
 * colon, and mail links may carry only listed fields, read with the callback form decoder.
 */
#include "link_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "callback_relay.h"

namespace tallyvane {
namespace {

// Compared after lower-casing, so "HTTPS:" passes.
constexpr std::array<std::string_view, 4> kAllowedSchemes = {"http", "https", "mailto", "tel"};
// The only header fields a mail link may carry: others (attach, from,
// in-reply-to, custom headers) could make a mail program attach local files
// or forge a message.
constexpr std::array<std::string_view, 4> kMailFields = {"subject", "body", "cc", "bcc"};

// Every refusal shares this prefix, so the page and the tests can recognise it.
Outcome<Done> refuse(std::string reason) {
  return Outcome<Done>::failure("Refused to open the address: " + std::move(reason));
}

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

}  // namespace

Outcome<Done> check_external_url(std::string_view url) {
  if (url.empty()) return refuse("it is empty");
  // The message spells out 8192 by hand, so it must be changed together with
  // kMaxExternalUrlLength.
  if (url.size() > kMaxExternalUrlLength) return refuse("it is longer than 8192 characters");
  const bool has_control = std::any_of(url.begin(), url.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes at or below 0x20, which include the space, and DEL are refused. Bytes above 0x7F pass,
    // so non-ASCII text is allowed.
    return u <= 0x20 || u == 0x7F;
  });
  if (has_control) return refuse("it contains spaces or control characters");

  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url[0])) ||
      !std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
    return refuse("it is not an absolute URL");
  }
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (std::find(kAllowedSchemes.begin(), kAllowedSchemes.end(), scheme) == kAllowedSchemes.end()) {
    return refuse("only http, https, mailto and tel addresses can be opened, not \"" + scheme +
                  ":\"");
  }

  const std::string_view rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    // "https:example.com" has no "//" and is refused.
    if (!rest.starts_with("//")) return refuse("a web address must name a host");
    std::string_view authority = rest.substr(2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
      authority.remove_prefix(at + 1);
    const std::string_view host =
        authority.starts_with('[') ? authority : authority.substr(0, authority.find(':'));
    if (host.empty()) return refuse("a web address must name a host");
  } else if (rest.empty()) {
    return refuse("the " + scheme + " address is empty");
  } else if (scheme == "mailto") {
    // Fields are decoded with decode_form and lower-cased, so an escaped "%61ttach" is checked as
    // "attach" and "BCC" passes.
    if (const auto query = query_of(rest)) {
      for (const auto& [name, value] : decode_form(*query)) {
        std::string field = name;
        std::transform(field.begin(), field.end(), field.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Any field outside the list is refused, including "to" and a bare name without '='; the
        // quoted name is cut to 64 characters.
        if (std::find(kMailFields.begin(), kMailFields.end(), field) == kMailFields.end()) {
          return refuse("a mail address may carry only subject, body, cc and bcc, not \"" +
                        name.substr(0, 64) + "\"");
        }
      }
    }
  }
  return Done{};
}

}  // namespace tallyvane
