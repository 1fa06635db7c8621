// Cross-origin access for the console's origins only: the desktop page
// ("app://localhost"), the service's own origin (browser tests load the
// console from it) and, in development builds only, the console's
// development server.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>

namespace tallyvane::http {

// Whether this build grants the development server's origins by default
// (development builds: TALLYVANE_DEVELOPMENT).
#ifdef TALLYVANE_DEVELOPMENT_BUILD
inline constexpr bool kDevelopmentBuild = true;
#else
inline constexpr bool kDevelopmentBuild = false;
#endif

// `port` gives the port the service listens on, once it is bound;
// `dev_server` grants the development server's origins too.
bool is_allowed_origin(const std::string& origin, int port, bool dev_server);

// Answers preflight requests and marks every answer to an allowed origin.
void install_cors(httplib::Server& server, std::function<int()> port, bool dev_server);

}  // namespace tallyvane::http
