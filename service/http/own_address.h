// The service's own addresses. The service listens on 127.0.0.1 only, but a
// web page on any name that resolves to 127.0.0.1 (DNS rebinding) could reach
// it; such requests carry the page's name as Host and are refused.
#pragma once

#include <httplib.h>

#include <functional>
#include <string_view>

namespace tallyvane::http {

// "127.0.0.1:<port>" or "localhost:<port>" (the name in any letter case).
bool is_own_host(std::string_view host, int port);

// "http://127.0.0.1:<port>" or "http://localhost:<port>".
bool is_own_origin(std::string_view origin, int port);

// A Referer on one of the own origins: the origin followed by "/" and a path.
bool is_own_referer(std::string_view referer, int port);

// Answers 421 "host_not_allowed" to every request whose Host header is not
// the service's own, before any route sees it. `port` gives the bound port.
// `first` (when given) sees every request before that and answers it when it
// returns true.
void install_host_guard(
    httplib::Server& server, std::function<int()> port,
    std::function<bool(const httplib::Request&, httplib::Response&)> first = {});

}  // namespace tallyvane::http
