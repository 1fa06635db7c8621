// Photo uploads: presigned targets on the service itself, the PUT they
// accept, confirmation, resumable chunked uploads, and the stored photos at
// their public addresses.
#include <fstream>
#include <functional>
#include <iterator>

#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

constexpr std::string_view kSubmit = "results.submit";

// A missing or null station_id becomes no station, so an upload need not name one. A present
// non-integer, such as 3.5 or "7", is a 400 with code invalid_request.
std::optional<int64_t> optional_station(const http::json& body) {
  auto it = body.find("station_id");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer()) {
    throw ApiError(400, "Member \"station_id\" must be an integer.", "invalid_request");
  }
  return it->get<int64_t>();
}

// Unlike optional_station, a missing or null member is refused here. No range is checked, so zero
// or negative sizes go on to init_resumable to judge.
int64_t required_integer(const http::json& body, const char* member) {
  auto it = body.find(member);
  if (it == body.end() || !it->is_number_integer()) {
    throw ApiError(400, std::string("Member \"") + member + "\" must be an integer.",
                   "invalid_request");
  }
  return it->get<int64_t>();
}

// Answers with whatever JSON the photo store returns for the campaign, the optional station, the
// name and the type, stamped with the clock's current time.
void presign(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  call.service.faults->run("presign", res, [&] {
    const http::json body = http::parse_object_body(req);
    const std::string filename = http::required_text(body, "filename");
    const std::string content_type = http::required_text(body, "content_type");
    http::json answer = std::invoke([&] {
      return call.service.photos->presign(call.campaign_id, optional_station(body), filename,
                                         content_type, call.service.clock->now_ms());
    });
    http::send_json(res, answer);
  });
}

void confirm(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  call.service.faults->run("confirm", res, [&] {
    const http::json body = http::parse_object_body(req);
    const std::string key = http::required_text(body, "object_key");
    http::json answer = std::invoke([&] {
      return call.service.photos->confirm(call.campaign_id, key, call.service.clock->now_ms());
    });
    http::send_json(res, answer);
  });
}

void init_resumable(const CampaignCall& call, const httplib::Request& req,
                    httplib::Response& res) {
  call.service.faults->run("resumable-init", res, [&] {
    const http::json body = http::parse_object_body(req);
    const std::string filename = http::required_text(body, "filename");
    const std::string content_type = http::required_text(body, "content_type");
    const int64_t total = required_integer(body, "total_size");
    // A missing chunk_size falls back to eight times storage::kMinChunkBytes. A chunk_size that is
    // present but not an integer is refused rather than defaulted.
    const int64_t chunk = body.contains("chunk_size") ? required_integer(body, "chunk_size")
                                                      : storage::kMinChunkBytes * 8;
    http::json answer = std::invoke([&] {
      return call.service.photos->init_resumable(call.campaign_id, optional_station(body),
                                                filename, content_type, total, chunk,
                                                call.service.clock->now_ms());
    });
    // Answers 201 Created, because init opens a new upload session.
    http::send_json(res, answer, 201);
  });
}

void resumable_status(const CampaignCall& call, const httplib::Request& req,
                      httplib::Response& res) {
  call.service.faults->run("resumable-status", res, [&] {
    http::json answer = std::invoke([&] {
      // path_param 2 is the upload id matched by [A-Za-z0-9_-]+, and capture 1 is the campaign id.
      return call.service.photos->resumable_status(call.campaign_id, http::path_param(req, 2),
                                                  call.service.clock->now_ms());
    });
    http::send_json(res, answer);
  });
}

void put_chunk(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  call.service.faults->run("resumable-chunk", res, [&] {
    std::invoke([&] {
      // The chunk number is capture 3, passed as the text matched by [0-9]+. The chunk's type
      // comes from X-Upload-Chunk-Type rather than Content-Type, and httplib gives an empty string
      // when that header is absent.
      call.service.photos->put_chunk(call.campaign_id, http::path_param(req, 2),
                                    http::path_param(req, 3),
                                    req.get_header_value("X-Upload-Chunk-Type"), req.body,
                                    call.service.clock->now_ms());
      // This only gives the invoked lambda a value; nothing put_chunk might return is used.
      return 0;
    });
    // An accepted chunk is answered with no body.
    res.status = 204;
  });
}

void complete(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  call.service.faults->run("resumable-complete", res, [&] {
    http::json answer = std::invoke([&] {
      return call.service.photos->complete_resumable(call.campaign_id, http::path_param(req, 2),
                                                    call.service.clock->now_ms());
    });
    http::send_json(res, answer);
  });
}

}  // namespace

// Every campaign upload route requires results.submit, as submissions do. The id segments allow
// only letters, digits, underscore and hyphen, so a path_param never holds a slash or a dot.
void add_upload_routes(Router& router) {
  const std::string base = R"(/api/tallyvane/campaigns/([^/]+)/uploads)";
  router.campaign(Method::Post, base + "/presign", kSubmit, presign);
  router.campaign(Method::Post, base + "/confirm", kSubmit, confirm);
  router.campaign(Method::Post, base + "/resumable/init", kSubmit, init_resumable);
  router.campaign(Method::Get, base + R"(/resumable/([A-Za-z0-9_-]+))", kSubmit,
                  resumable_status);
  router.campaign(Method::Put, base + R"(/resumable/([A-Za-z0-9_-]+)/chunks/([0-9]+))", kSubmit,
                  put_chunk);
  router.campaign(Method::Post, base + R"(/resumable/([A-Za-z0-9_-]+)/complete)", kSubmit,
                  complete);

  ServiceContext& service = router.service();
  // The presigned target: the address itself is the credential, as with a
  // storage service; no bearer token.
  router.open(Method::Put, R"(/storage/v1/upload/([A-Za-z0-9_-]+))",
              [&service](const httplib::Request& req, httplib::Response& res) {
                service.faults->run("storage-put", res, [&] {
                  http::json answer = std::invoke([&] {
                    // The key in the path is all that identifies the upload. The type comes from
                    // the request's own Content-Type header.
                    return service.photos->put_presigned(
                        http::path_param(req, 1), req.get_header_value("Content-Type"),
                        req.body, service.clock->now_ms());
                  });
                  http::send_json(res, answer);
                });
              });
  // Public read with no token. A key that public_photo does not know and a file that cannot be
  // opened get the same 404.
  router.open(Method::Get, R"(/storage/v1/object/public/([A-Za-z0-9_-]+))",
              [&service](const httplib::Request& req, httplib::Response& res) {
                auto photo = service.photos->public_photo(http::path_param(req, 1));
                if (!photo) throw ApiError(404, "Object not found.", "not_found");
                std::ifstream in(photo->file, std::ios::binary);
                if (!in) throw ApiError(404, "Object not found.", "not_found");
                // The whole file is read into memory before it is sent.
                std::string bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
                // 31536000 seconds is 365 × 86400, so caches may keep the object for a year
                // without revalidating.
                res.set_header("Cache-Control", "public, max-age=31536000, immutable");
                // Served as the image type it was accepted as, never sniffed
                // into anything else.
                res.set_header("X-Content-Type-Options", "nosniff");
                // The type is the one public_photo recorded, not one worked out from the bytes or
                // the file name.
                res.set_content(std::move(bytes), photo->content_type);
              });
}

}  // namespace tallyvane::routes
