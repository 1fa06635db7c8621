// Cross-origin access for the console's origins only: the desktop page
// ("app://localhost"), the service's own origin (browser tests load the
// console from it) and the console's development server.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>

namespace tallyvane::http {

// `port` gives the port the service listens on, once it is bound.
bool is_allowed_origin(const std::string& origin, int port);

// Answers preflight requests and marks every answer to an allowed origin.
void install_cors(httplib::Server& server, std::function<int()> port);

}  // namespace tallyvane::http
