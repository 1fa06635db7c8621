/*
 * Turns handler outcomes into JSON HTTP answers and validates request input. parse_object_body,
 * required_text, path_param and count_param throw ApiError. json_route catches it around each
 * handler and writes the error body through send_error and send_json.
 */
#include "http/api.h"

#include "core/json_limits.h"

namespace tallyvane::http {

void send_json(httplib::Response& res, const json& body, int status) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void send_error(httplib::Response& res, int status, const std::string& message,
                const std::string& code) {
  json body = {{"error", message}};
  // An empty code leaves the member out, giving just {"error": message}.
  if (!code.empty()) body["code"] = code;
  send_json(res, body, status);
}

httplib::Server::Handler json_route(
    std::function<void(const httplib::Request&, httplib::Response&)> handler) {
  return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    try {
      handler(req, res);
    } catch (const ApiError& e) {
      send_error(res, e.status(), e.what(), e.code());
    } catch (const std::exception&) {
      send_error(res, 500, "The local service could not complete this request.", "internal_error");
    }
  };
}

json parse_object_body(const httplib::Request& req) {
  // Size is checked before parsing, so an oversized body is never parsed.
  if (req.body.size() > kMaxJsonBodyBytes) {
    throw ApiError(413, "The request body is larger than 1 MiB.", "payload_too_large");
  }
  JsonRead read = read_json(req.body);
  // Depth is reported apart from other parse failures so the client learns why the body was
  // refused.
  if (read.error == JsonReadError::too_deep) {
    throw ApiError(400, "The request body nests deeper than 64 levels.", "invalid_json");
  }
  if (read.error != JsonReadError::none)
    throw ApiError(400, "The request body is not valid JSON.", "invalid_json");
  json body = std::move(read.value);
  if (!body.is_object())
    throw ApiError(400, "The request body must be a JSON object.", "invalid_json");
  return body;
}

std::string required_text(const json& body, const char* member) {
  auto it = body.find(member);
  if (it == body.end() || it->is_null()) {
    throw ApiError(400, std::string("Missing member \"") + member + "\".", "invalid_request");
  }
  if (!it->is_string()) {
    throw ApiError(400, std::string("Member \"") + member + "\" must be a string.",
                   "invalid_request");
  }
  std::string value = it->get<std::string>();
  if (value.empty()) {
    throw ApiError(400, std::string("Member \"") + member + "\" must not be empty.",
                   "invalid_request");
  }
  return value;
}

std::string path_param(const httplib::Request& req, size_t index) {
  if (index >= req.matches.size()) throw ApiError(404, "Not found.", "not_found");
  return req.matches[index].str();
}

int64_t count_param(const httplib::Request& req, const char* name, int64_t min, int64_t fallback) {
  const std::string text = req.has_param(name) ? req.get_param_value(name) : std::string();
  if (text.empty()) return fallback;
  // At most nine digits keeps stoll within range and rules out signs, spaces and decimals. With
  // min 1, "0" is a 400 and "" gives the fallback.
  bool digits = text.size() <= 9;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits || std::stoll(text) < min) {
    throw ApiError(
        400,
        std::string("\"") + name + "\" must be a whole number from " + std::to_string(min) + ".",
        "invalid_request");
  }
  return std::stoll(text);
}

}  // namespace tallyvane::http
