// The approval page a browser shows when the desktop console signs in. The
// local service has no passwords: whoever can reach the loopback address picks
// one of the seeded accounts. Approving or denying answers with a redirect to
// the desktop's "tallyvane://" callback.
#include <string>
#include <vector>

#include "core/crypto.h"
#include "http/own_address.h"
#include "http/request_limits.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

// Every approve or deny outcome redirects to this address with either code or error in the query.
constexpr const char* kCallback = "tallyvane://auth/callback";
// The limit is counted in bytes, not characters.
constexpr size_t kMaxDeviceLength = 200;

// Replaces the five characters that could end element text or a double-quoted attribute value with
// entities; all other bytes are copied unchanged.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Only the title is escaped here; the body is inserted as given, so every caller must escape any
// text it puts into the body.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         escape_html(title) +
         "</title><style>"
         "body{font-family:system-ui,sans-serif;max-width:34rem;margin:3rem auto;padding:0 1rem;"
         "color:#1f2937}h1{font-size:1.4rem}form{margin:.5rem 0}"
         "button{width:100%;padding:.6rem;font-size:1rem;border-radius:6px;border:1px solid "
         "#087a4f;"
         "background:#087a4f;color:#fff;cursor:pointer}"
         "button.deny{background:#fff;color:#b91c1c;border-color:#b91c1c}"
         ".muted{color:#6b7280;font-size:.9rem}.role{color:#6b7280;font-size:.85rem;margin:0 0 "
         ".2rem}"
         "</style></head><body>" +
         body + "</body></html>\n";
}

// The page is never cached, may not load anything except inline styles, and cannot be shown in a
// frame.
void send_page(httplib::Response& res, int status, const std::string& title,
               const std::string& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
  res.set_header("X-Frame-Options", "DENY");
  res.set_content(page(title, body), "text/html; charset=utf-8");
}

// The status defaults to 400, and the message is escaped before it is inserted.
void refuse(httplib::Response& res, const std::string& message, int status = 400) {
  send_page(res, status, "Sign-in link not valid",
            "<h1>This sign-in link is not valid</h1><p>" + escape_html(message) +
                "</p><p class=\"muted\">Go back to the Tallyvane desktop app and choose "
                "Sign in again.</p>");
}

struct Account {
  std::string id;
  std::string email;
  std::string full_name;
  std::string role;
};

// Accounts are listed in listing_order. A NULL full_name reads as empty, and the role shown is
// admin_tier when it is set, else role.
std::vector<Account> accounts(storage::Database& db) {
  return db.with([](storage::Database::Connection& conn) {
    std::vector<Account> out;
    auto rows = conn.prepare(
        "SELECT id, email, coalesce(full_name, ''), coalesce(admin_tier, role) "
        "FROM users ORDER BY listing_order");
    rows.bind_all({});
    while (rows.step()) {
      out.push_back({rows.text_at(0), rows.text_at(1), rows.text_at(2), rows.text_at(3)});
    }
    return out;
  });
}

// An empty device parameter becomes "an unnamed device", and labels longer than 200 bytes are
// shortened.
std::string device_label(const httplib::Request& req) {
  std::string device = req.get_param_value("device");
  if (device.empty()) return "an unnamed device";
  if (device.size() > kMaxDeviceLength) {
    size_t cut = kMaxDeviceLength;
    // Never cut inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(device[cut]) & 0xC0) == 0x80) --cut;
    // For example, if a two-byte character fills bytes 199 and 200, then byte 200 is a
    // continuation byte. cut falls back to 199, and resize keeps only bytes 0 to 198, dropping the
    // whole character.
    device.resize(cut);
  }
  return device;
}

// The value is escaped so that it cannot close the quoted value attribute.
std::string hidden(const char* name, const std::string& value) {
  return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" + escape_html(value) +
         "\">";
}

// A 302 response with no-store, so the browser does not reuse the redirect.
void redirect(httplib::Response& res, const std::string& location) {
  res.status = 302;
  res.set_header("Location", location);
  res.set_header("Cache-Control", "no-store");
}

// The Origin header decides; without one (older browsers), the Referer.
bool posted_from_own_page(const httplib::Request& req, int port) {
  if (req.has_header("Origin")) return http::is_own_origin(req.get_header_value("Origin"), port);
  return http::is_own_referer(req.get_header_value("Referer"), port);
}

}  // namespace

void add_approval_page(Router& router) {
  httplib::Server& server = router.server();
  ServiceContext& ctx = router.service();
  // The GET page writes one approve form per account, each carrying the challenge, device label
  // and user id in hidden fields, plus a single deny form with no user.
  server.Get("/desktop/authorize", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const std::string challenge = req.get_param_value("challenge");
    // A link without a valid S256 challenge gets no account list at all.
    if (!crypto::is_s256_challenge(challenge)) {
      refuse(res, "The link carries no valid code challenge.");
      return;
    }
    // The shortened label is what the forms carry back, so the POST receives the same text.
    const std::string device = device_label(req);
    std::string body = "<h1>Sign in to Tallyvane</h1><p><strong>" + escape_html(device) +
                       "</strong> is asking to sign in. Choose the account to approve it for.</p>";
    for (const Account& account : accounts(ctx.db)) {
      body += "<form method=\"post\" action=\"/desktop/authorize\">" +
              hidden("challenge", challenge) + hidden("device", device) +
              hidden("decision", "approve") + hidden("user_id", account.id) + "<p class=\"role\">" +
              escape_html(account.full_name) + " · " + escape_html(account.role) +
              "</p><button type=\"submit\">Approve as " + escape_html(account.email) +
              "</button></form>";
    }
    body += "<form method=\"post\" action=\"/desktop/authorize\">" +
            hidden("challenge", challenge) + hidden("decision", "deny") +
            "<button type=\"submit\" class=\"deny\">Deny</button></form>"
            "<p class=\"muted\">Only approve if you started this sign-in yourself.</p>";
    send_page(res, 200, "Sign in to Tallyvane", body);
  });

  // Its body is counted like every other (http/request_limits.h).
  server.Post("/desktop/authorize", http::with_counted_body([&ctx](const httplib::Request& req,
                                                                   httplib::Response& res) {
    // Only this page's own form may answer: a page elsewhere that posts here
    // (cross-site request forgery) would approve in the user's name.
    if (!posted_from_own_page(req, ctx.port())) {
      refuse(res, "This answer did not come from the sign-in page of this service.", 403);
      return;
    }
    const std::string decision = req.get_param_value("decision");
    // A deny is answered before the challenge is checked, so denying always redirects with
    // access_denied.
    if (decision == "deny") {
      redirect(res, std::string(kCallback) + "?error=access_denied");
      return;
    }
    // Any other value, including a missing decision, gets the refusal page.
    if (decision != "approve") {
      refuse(res, "The form did not say whether to approve or deny.");
      return;
    }
    const std::string challenge = req.get_param_value("challenge");
    // The challenge is checked again because the posted fields come from the browser, not from the
    // page that was served.
    if (!crypto::is_s256_challenge(challenge)) {
      refuse(res, "The link carries no valid code challenge.");
      return;
    }
    const std::string user_id = req.get_param_value("user_id");
    // The chosen id must match an account that exists at the time of the POST; an empty or unknown
    // id is refused.
    bool known = false;
    for (const Account& account : accounts(ctx.db)) known = known || account.id == user_id;
    if (!known) {
      refuse(res, "The chosen account does not exist.");
      return;
    }
    // The code is bound to the user, the challenge and the device label.
    std::string code = ctx.sessions.issue_code(user_id, challenge, device_label(req));
    // The code is Base64url, so it needs no further escaping in the query.
    redirect(res, std::string(kCallback) + "?code=" + code);
  }, kMaxBodyBytes));
}

}  // namespace tallyvane::routes
