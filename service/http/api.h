// JSON answers, the error body shared by every endpoint, and request-body
// helpers. Handlers throw ApiError; `json_route` turns it into
// {"error": "...", "code": "..."} with the matching status.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/api_error.h"

namespace tallyvane::http {

using nlohmann::json;

// Handlers written before the error type moved to core still say http::ApiError.
using tallyvane::ApiError;

void send_json(httplib::Response& res, const json& body, int status = 200);
void send_error(httplib::Response& res, int status, const std::string& message,
                const std::string& code = {});

// Wraps a handler: ApiError becomes its JSON error answer, any other failure
// a 500 with a generic message (details never leave the process).
httplib::Server::Handler json_route(
    std::function<void(const httplib::Request&, httplib::Response&)> handler);

// JSON bodies are limited to 1 MiB; only photo uploads may be larger.
inline constexpr size_t kMaxJsonBodyBytes = 1024 * 1024;

// The request body as a JSON object; 400 for anything else, 413 over 1 MiB.
json parse_object_body(const httplib::Request& req);

// A required non-empty text member of a JSON object; 400 when it is missing,
// not a string, or empty.
std::string required_text(const json& body, const char* member);

// A path capture (already percent-decoded by the router).
std::string path_param(const httplib::Request& req, size_t index);

// A whole number from `min` in the query, or `fallback` when absent or blank;
// 400 "invalid_request" for anything else.
int64_t count_param(const httplib::Request& req, const char* name, int64_t min, int64_t fallback);

}  // namespace tallyvane::http
