/*
 * Builds the Content-Security-Policy value sent with page assets. origin_of reduces each
 * configured URL to its scheme and authority. content_security_policy collects these into
 * connect-src in a fixed order, without duplicates, and then appends fixed directives.
 */
#include "content_policy.h"

#include <algorithm>
#include <cctype>

namespace tallyvane {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

// Returns scheme and authority lower-cased. It drops path, query, fragment and user info, and
// keeps the port.
std::optional<std::string> origin_of(std::string_view url) {
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos || separator == 0) return std::nullopt;
  std::string_view authority = url.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  // A missing host, including an authority that is only a port such as ":443", gives nullopt.
  if (authority.empty() || authority.front() == ':') return std::nullopt;
  return lower(url.substr(0, separator)) + "://" + lower(authority);
}

std::string content_security_policy(const PolicySources& sources) {
  std::vector<std::string> connect = {"'self'"};
  // Keeps first-insertion order and drops repeats, so a local profile whose API, maps and geocoder
  // share one origin lists it once.
  const auto add = [&connect](const std::string& source) {
    if (std::find(connect.begin(), connect.end(), source) == connect.end())
      connect.push_back(source);
  };
  if (const auto api = origin_of(sources.api_base_url)) add(*api);
  if (const auto realtime = origin_of(sources.realtime_url)) {
    // The realtime host is admitted over both https and wss, whatever scheme was configured.
    const std::string host = realtime->substr(realtime->find("://") + 3);
    add("https://" + host);
    add("wss://" + host);
  }
  for (const std::string& origin : sources.identity_origins) {
    if (!origin.empty()) add(origin);
  }
  for (const std::string* url : {&sources.map_style_url, &sources.geocoder_url}) {
    if (const auto origin = origin_of(*url)) add(*origin);
  }
  std::string policy = "default-src 'self'; connect-src";
  for (const std::string& source : connect) policy += " " + source;
  // No <base> may move the page's relative addresses, no form may post
  // anywhere, and no plug-in content may load.
  return policy +
         "; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; base-uri 'none'; "
         "form-action 'none'; object-src 'none'";
}

}  // namespace tallyvane
