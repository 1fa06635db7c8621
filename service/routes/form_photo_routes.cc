/*
 * Serves the photo of a result form at an address signed with the service's key, and builds those
 * addresses for other routes. form_photo_path joins the prefix, the OCR result id and the
 * base64url HMAC of that id. The registered route splits the path back into id and MAC, recomputes
 * the HMAC and compares the two in constant time. For a valid request it loads the form's content
 * and fingerprints it. The fingerprint serves both as the ETag and in the render cache key, so a
 * changed record is drawn and kept under a new name.
 */
#include "routes/form_photo_routes.h"

#include <stdexcept>

#include "core/crypto.h"
#include "http/api.h"
#include "results/form_photo_content.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

constexpr std::string_view kPrefix = "/storage/v1/object/form-photo/";
// Raised whenever the drawing changes, so that kept photos are drawn anew.
constexpr std::string_view kDrawingVersion = "form-photo-1";

// Accepts ids of 1 to 128 characters from [A-Za-z0-9_-], the same set the route pattern takes, so
// every address built here can be served.
bool plain_id(const std::string& id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '-' || c == '_')) {
      return false;
    }
  }
  return true;
}

// The "form-photo\n" prefix ties the MAC to this one use of the key.
std::string mac_of(const std::string& key, const std::string& ocr_id) {
  return crypto::base64url(crypto::hmac_sha256(key, "form-photo\n" + ocr_id));
}

// Names everything the photo shows, so that a changed record (a renamed
// station) is drawn afresh under a new name and a new ETag.
std::string fingerprint(const core::FormPhotoContent& c) {
  // Fields are joined with 0x1f, so moving text from one field into the next still changes the
  // hash. Only the first 32 hex digits, 128 bits, are kept.
  std::string text(kDrawingVersion);
  auto add = [&text](const std::string& part) {
    text += '\x1f';
    text += part;
  };
  for (const std::string* part : {&c.station_name, &c.station_code, &c.county, &c.constituency,
                                  &c.ward, &c.presiding_officer, &c.form_code, &c.race_label}) {
    add(*part);
  }
  for (const auto& candidate : c.candidates) {
    add(candidate.name);
    add(candidate.party);
    add(std::to_string(candidate.votes));
  }
  for (int64_t n : {c.registered_voters, c.total_votes_cast, c.valid_votes, c.rejected_ballots,
                    c.disputed_ballots}) {
    add(std::to_string(n));
  }
  add(std::to_string(c.seed));
  return crypto::sha256_hex(text).substr(0, 32);
}

[[noreturn]] void not_found() { throw ApiError(404, "Object not found.", "not_found"); }

void serve_photo(ServiceContext& service, const httplib::Request& req, httplib::Response& res) {
  const std::string ocr_id = http::path_param(req, 1);
  const std::string mac = http::path_param(req, 2);
  // A missing key, a missing cache and a wrong MAC all give the same 404 as an unknown id.
  if (service.form_photo_key.empty() || service.form_photos == nullptr ||
      !crypto::equal_in_constant_time(mac, mac_of(service.form_photo_key, ocr_id))) {
    not_found();
  }
  auto content = service.db.with([&](storage::Database::Connection& db) {
    return results::find_form_photo_content(db, ocr_id);
  });
  if (!content) not_found();
  const std::string tag = fingerprint(*content);
  const std::string etag = "\"" + tag + "\"";
  res.set_header("Cache-Control", "private, max-age=31536000");
  res.set_header("ETag", etag);
  // Only an exact match of If-None-Match with this one ETag gives 304. It is answered with no
  // body, before the cache is touched.
  if (req.get_header_value("If-None-Match") == etag) {
    res.status = 304;
    return;
  }
  // The cache key holds both the id and the fingerprint, e.g. "abc-<tag>.jpg", and the drawing is
  // passed as a callback rather than done first.
  std::string bytes = service.form_photos->get(
      ocr_id + "-" + tag + ".jpg", [&] { return core::render_form_photo_jpeg(*content); });
  res.set_content(std::move(bytes), "image/jpeg");
}

}  // namespace

std::string form_photo_path(const ServiceContext& service, const std::string& ocr_id) {
  if (!plain_id(ocr_id)) throw std::invalid_argument("not an OCR result id: " + ocr_id);
  if (service.form_photo_key.empty()) {
    throw std::logic_error("this service has no key for form photo addresses");
  }
  // The base64url MAC is 43 characters, the length of a 32-byte HMAC-SHA256 without padding, which
  // the route pattern expects.
  return std::string(kPrefix) + ocr_id + "." + mac_of(service.form_photo_key, ocr_id) + ".jpg";
}

void add_form_photo_routes(Router& router) {
  ServiceContext& service = router.service();
  // service is captured by reference and must outlive the router. Capture 1 is the id and capture
  // 2 the MAC.
  router.open(Method::Get,
              std::string(kPrefix) + R"(([A-Za-z0-9_-]{1,128})\.([A-Za-z0-9_-]{43})\.jpg)",
              [&service](const httplib::Request& req, httplib::Response& res) {
                serve_photo(service, req, res);
              });
}

}  // namespace tallyvane::routes
