/*
 * Builds a Content-Security-Policy string. origin_of reduces a URL to its lowercase scheme and
 * authority. content_security_policy adds the API origin, the realtime host under both https and
 * wss, and each non-empty identity origin to connect-src, around fixed default, image and style
 * directives.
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

std::optional<std::string> origin_of(std::string_view url) {
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos || separator == 0) return std::nullopt;
  std::string_view authority = url.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.empty() || authority.front() == ':') return std::nullopt;
  return lower(url.substr(0, separator)) + "://" + lower(authority);
}

std::string content_security_policy(const PolicySources& sources) {
  std::string connect = "connect-src 'self'";
  if (const auto api = origin_of(sources.api_base_url)) connect += " " + *api;
  if (const auto realtime = origin_of(sources.realtime_url)) {
    // The realtime scheme is discarded, and only its host and port are reused under both https and
    // wss.
    const std::string host = realtime->substr(realtime->find("://") + 3);
    connect += " https://" + host + " wss://" + host;
  }
  for (const std::string& origin : sources.identity_origins) {
    if (!origin.empty()) connect += " " + origin;
  }
  return "default-src 'self'; " + connect +
         "; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'";
}

}  // namespace tallyvane
