// Limits every request meets before a route sees it. The HTTP library reads
// a Content-Length body only up to the server's payload limit, but reads a
// chunked body whole, keeps every header line and answers any number of
// ranges; these close those gaps with the library's own hooks (routes that
// read their body through a content reader, the pre-routing handler).
#pragma once

#include <httplib.h>

#include <cstddef>

namespace tallyvane::http {

// At most this many header lines, and this many bytes of names and values
// together (each line is already held to 8 KiB by the library).
inline constexpr size_t kMaxHeaderCount = 100;
inline constexpr size_t kMaxHeaderBytes = 64 * 1024;

// Answers 431 (too many or too large headers) or 400 (a NUL byte in the
// path) and returns true; otherwise drops every range but a single one on a
// static file, and returns false.
bool refuse_or_trim(const httplib::Request& req, httplib::Response& res);

// A handler that reads the body itself, counting every byte (chunked ones
// too) against `max_bytes`: 413 past it, before the whole body is held.
httplib::Server::HandlerWithContentReader with_counted_body(httplib::Server::Handler handler,
                                                            size_t max_bytes);

}  // namespace tallyvane::http
