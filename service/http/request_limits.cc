#include "http/request_limits.h"

#include <string_view>

#include "http/api.h"

namespace tallyvane::http {

namespace {

// Paths the service answers itself; anything else is a file of the console.
bool is_service_path(std::string_view path) {
  for (std::string_view prefix : {"/api/", "/storage/", "/maps/", "/geocode/", "/desktop/"}) {
    if (path.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace

bool refuse_or_trim(const httplib::Request& req, httplib::Response& res) {
  size_t bytes = 0;
  for (const auto& [name, value] : req.headers) bytes += name.size() + value.size();
  if (req.headers.size() > kMaxHeaderCount || bytes > kMaxHeaderBytes) {
    send_error(res, 431, "The request carries too many or too large headers.",
               "headers_too_large");
    res.set_header("Connection", "close");
    return true;
  }
  if (req.path.find('\0') != std::string::npos) {
    send_error(res, 400, "The path holds a NUL character.", "invalid_path");
    return true;
  }
  // One range, and only of a static file: several ranges would multiply an
  // answer, and the service's own answers are not meant to be sliced. The
  // library parsed them onto the request, which is its own until it answers.
  if (!req.ranges.empty() && (req.ranges.size() > 1 || is_service_path(req.path))) {
    const_cast<httplib::Request&>(req).ranges.clear();
  }
  return false;
}

httplib::Server::HandlerWithContentReader with_counted_body(httplib::Server::Handler handler,
                                                            size_t max_bytes) {
  return [handler = std::move(handler), max_bytes](const httplib::Request& req,
                                                   httplib::Response& res,
                                                   const httplib::ContentReader& read) {
    std::string body;
    bool too_large = false;
    const bool whole = read([&](const char* data, size_t length) {
      if (body.size() + length > max_bytes) {
        too_large = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (too_large || !whole) {
      // The rest of the body is still on the connection: close it.
      res.set_header("Connection", "close");
      // 413 also when the library refused a declared length past its limit.
      if (too_large || res.status == 413) {
        send_error(res, 413, "The request body is too large.", "payload_too_large");
      } else {
        send_error(res, 400, "The request body could not be read.", "invalid_body");
      }
      return;
    }
    httplib::Request with_body = req;
    with_body.body = std::move(body);
    // The library fills a form's fields in only when it reads the body
    // itself (the approval page posts one).
    if (with_body.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) ==
        0) {
      httplib::detail::parse_query_text(with_body.body, with_body.params);
    }
    handler(with_body, res);
  };
}

}  // namespace tallyvane::http
