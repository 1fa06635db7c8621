// Serves the packaged page from the custom scheme app://localhost/, every
// response carrying its Content-Type and the content security policy.
#pragma once

#include <webkit/webkit.h>

#include <string>

#include "page_source.h"

namespace tallyvane {

inline constexpr const char* kAssetScheme = "app";

struct AssetSource {
  std::string directory;        // holds index.html and assets/
  std::string security_policy;  // Content-Security-Policy header value
};

// Registers the scheme on the context as secure and CORS-enabled, so that the
// page has an origin with storage and module scripts load.
void register_asset_scheme(WebKitWebContext* context, AssetSource source);

}  // namespace tallyvane
