// The content security policy the host sends with every packaged page asset,
// built from the build-time configuration.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvane {

struct PolicySources {
  std::string api_base_url;  // the API server
  std::string realtime_url;  // the hosted realtime project; empty when not configured
  std::vector<std::string> identity_origins;  // identity service origins, used as given
  std::string map_style_url;  // the vector-tile style server; empty when not configured
  std::string geocoder_url;   // the reverse geocoder; empty when not configured
};

// "scheme://host[:port]" of an absolute URL, scheme and host in lower case;
// nullopt when the text has no scheme or host.
std::optional<std::string> origin_of(std::string_view url);

std::string content_security_policy(const PolicySources& sources);

}  // namespace tallyvane
