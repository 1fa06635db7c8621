/*
 * Sends the rehearsal's HTTP requests over cpp-httplib. Ordinary calls go through one lazily built
 * keep-alive client per Api, with the bearer token attached. sign_in uses its own short-lived
 * client to approve a challenge and exchange the code, then stores the granted token for every
 * later call. Each reply becomes an Answer whose status stays 0 when nothing came back.
 */
#include "rehearse/client.h"

#include "core/crypto.h"

namespace tallyvane::rehearse {

namespace {

// Invalid JSON doesn't throw: with exceptions off, body becomes a discarded value while text keeps
// the raw reply.
Answer answer_of(const httplib::Result& result) {
  Answer answer;
  if (!result) return answer;
  answer.status = result->status;
  answer.text = result->body;
  answer.body = nlohmann::json::parse(result->body, nullptr, false);
  return answer;
}

}  // namespace

Api::Api(std::string host, int port, std::string token)
    : host_(std::move(host)), port_(port), token_(std::move(token)) {}

httplib::Client& Api::client() {
  // Built on first use and kept, so one Api's requests share a connection. Connecting waits up to
  // 5 seconds; reading and writing wait up to 30.
  if (!client_) {
    client_ = std::make_unique<httplib::Client>(host_, port_);
    client_->set_keep_alive(true);
    client_->set_connection_timeout(5);
    client_->set_read_timeout(30);
    client_->set_write_timeout(30);
  }
  return *client_;
}

httplib::Headers Api::headers() const {
  httplib::Headers out;
  // Without a token the request carries no Authorization header at all.
  if (!token_.empty()) out.emplace("Authorization", "Bearer " + token_);
  return out;
}

std::string Api::sign_in(const std::string& email, std::string& error) {
  const std::string verifier = crypto::random_token(32);
  const std::string challenge = crypto::s256_challenge(verifier);
  httplib::Client cli(host_, port_);
  cli.set_connection_timeout(5);
  auto page = cli.Get("/desktop/authorize?challenge=" + challenge + "&device=Rehearsal");
  if (!page || page->status != 200) {
    error = "the approval page did not answer";
    return {};
  }
  // The account's id, read from its approval form as a browser submits it.
  const std::string button = "Approve as " + email + "</button>";
  const size_t at = page->body.find(button);
  const std::string marker = "name=\"user_id\" value=\"";
  // The id comes from the form holding the account's button: take the last '<form' before the
  // button, then the first user_id marker after it. A marker beyond the button belongs to a later
  // form and counts as not found.
  const size_t form = at == std::string::npos ? std::string::npos : page->body.rfind("<form", at);
  size_t id_at = form == std::string::npos ? std::string::npos : page->body.find(marker, form);
  if (id_at == std::string::npos || id_at > at) {
    error = "no account " + email + " on the approval page";
    return {};
  }
  id_at += marker.size();
  const std::string user_id = page->body.substr(id_at, page->body.find('"', id_at) - id_at);
  const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
  httplib::Params fields = {{"challenge", challenge},
                            {"device", "Rehearsal"},
                            {"decision", "approve"},
                            {"user_id", user_id}};
  auto approved = cli.Post("/desktop/authorize", {{"Origin", origin}}, fields);
  const std::string prefix = "tallyvane://auth/callback?code=";
  // Success needs a 302 whose Location starts with the callback prefix. Everything after the
  // prefix is taken as the code.
  if (!approved || approved->status != 302 ||
      approved->get_header_value("Location").rfind(prefix, 0) != 0) {
    error = "the approval was refused";
    return {};
  }
  const std::string code = approved->get_header_value("Location").substr(prefix.size());
  nlohmann::json body = {{"code", code}, {"code_verifier", verifier}};
  Answer grant =
      answer_of(cli.Post("/api/tallyvane/desktop/token", body.dump(), "application/json"));
  // A status of 0 in the error means no reply arrived. On success, the new token replaces any
  // earlier one for get, send and put_bytes.
  if (grant.status != 200 || !grant.body.contains("access_token")) {
    error = "the code exchange failed (" + std::to_string(grant.status) + ")";
    return {};
  }
  token_ = grant.body["access_token"].get<std::string>();
  return token_;
}

Answer Api::get(const std::string& path) { return answer_of(client().Get(path, headers())); }

Answer Api::send(const std::string& method, const std::string& path, const nlohmann::json& body) {
  const std::string text = body.dump();
  if (method == "PUT") return answer_of(client().Put(path, headers(), text, "application/json"));
  if (method == "PATCH")
    return answer_of(client().Patch(path, headers(), text, "application/json"));
  // Any method other than PUT or PATCH is sent as POST.
  return answer_of(client().Post(path, headers(), text, "application/json"));
}

Answer Api::put_bytes(const std::string& path, const std::string& bytes,
                      const httplib::Headers& extra, bool bearer) {
  // A Content-Type in extra sets the body's type instead of becoming a header; without one, the
  // bytes go as application/octet-stream.
  httplib::Headers all = bearer ? headers() : httplib::Headers{};
  std::string content_type = "application/octet-stream";
  for (const auto& [name, value] : extra) {
    if (name == "Content-Type") {
      content_type = value;
    } else {
      all.emplace(name, value);
    }
  }
  return answer_of(client().Put(path, all, bytes, content_type));
}

}  // namespace tallyvane::rehearse
