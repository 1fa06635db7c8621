// Result review: the register of form readings (OCR results) with its
// status and station filters, one reading in full, a reviewer's confirm and
// reject, the serial number read off a paper form, and the hourly arrival of
// submissions.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/csv.h"
#include "core/form_photo.h"
#include "core/timefmt.h"
#include "http/api.h"
#include "results/anomaly_engine.h"
#include "results/form_photo_content.h"
#include "results/review.h"
#include "results/tallies.h"
#include "routes/form_photo_routes.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

using http::json;
using storage::Database;
using storage::Value;

// Capability the decision, export and form-serial routes require, given to the router as the
// route's needed capability.
constexpr std::string_view kReview = "results.review";
// The only values the status filter accepts; list_results and status_param reject any other
// non-empty value with a 400.
constexpr std::array<std::string_view, 6> kStatuses = {"pending",       "processing", "completed",
                                                       "manual_review", "confirmed",  "failed"};
// A page holds 100 results unless asked otherwise, and never more than 1000.
constexpr int64_t kDefaultLimit = 100, kMaxLimit = 1000;
constexpr int64_t kHourMs = 3600 * 1000;
// Most results one bulk decision takes.
constexpr size_t kMaxBulk = 500;
// Number of hourly buckets in the volume answer, the current hour included.
constexpr int kVolumeHours = 48;

// ?1 is the path of public photo addresses (storage::kPublicPhotoPath): a
// submission's photo reference is an uploaded photo when it is the object key
// or the public address of a photo stored for the campaign.
constexpr const char* kRecordColumns = R"sql(
  o.id, o.campaign_id, o.station_id, s.name, s.code, co.name, w.name,
  sub.agent_id, sub.agent_name, sub.agent_phone, sub.photo_url,
  o.status, o.confidence, o.validation_passed, o.validation_errors,
  o.created_ms, o.updated_ms, o.submission_id, sub.race_id,
  o.reviewed_by, o.reviewed_ms, u.full_name, u.email, o.evidence_hash,
  coalesce(p1.public_token, p2.public_token), o.extracted_data, o.final_data, o.review_reason)sql";

// p1 matches a reference that is the stored object key; p2 matches a reference holding the public
// path, taking the text after it as the token. The instr > 0 test matters because instr gives 0
// when the path is absent, and substr would then cut an arbitrary tail of the reference that could
// equal some token. Both joins count only stored or confirmed photos of the same campaign, and
// coalesce prefers p1.
constexpr const char* kRecordSource = R"sql(
  FROM ocr_results o
  JOIN submissions sub ON sub.id = o.submission_id
  JOIN stations s ON s.id = o.station_id
  JOIN wards w ON w.id = s.ward_id
  JOIN counties co ON co.id = s.county_id
  LEFT JOIN users u ON u.id = o.reviewed_by
  LEFT JOIN photo_objects p1 ON p1.object_key = sub.photo_url
    AND p1.campaign_id = o.campaign_id AND p1.status IN ('stored', 'confirmed')
  LEFT JOIN photo_objects p2
    ON p2.public_token = substr(sub.photo_url, instr(sub.photo_url, ?1) + length(?1))
    AND instr(sub.photo_url, ?1) > 0
    AND p2.campaign_id = o.campaign_id AND p2.status IN ('stored', 'confirmed'))sql";

// A record as read from the database; the photo address is added after the
// database is released.
struct Record {
  // The JSON sent to the client; id, photo_url and stored_token are kept beside it for work done
  // after the database is released.
  json body;
  std::string id;
  std::optional<std::string> photo_url;     // the submission's photo reference
  std::optional<std::string> stored_token;  // public token of an uploaded photo
};

// Picks the reviewer's display text from columns 21, 22 and 19: the full name if it is not blank
// after trimming, else a non-empty email, else the raw reviewed_by value. A full name of "  " with
// email "a@b" gives "a@b".
std::string reviewer_name(const storage::Statement& row) {
  const auto trimmed = [](std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    // Length runs from the first to the last non-space character inclusive: " Ann " has first 1
    // and last 3, so it keeps 3 characters, "Ann".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  };
  if (auto name = row.optional_text_at(21); name && !trimmed(*name).empty()) return trimmed(*name);
  if (auto email = row.optional_text_at(22); email && !email->empty()) return *email;
  return row.text_at(19);  // not a person of this service, e.g. "system"
}

// A missing column and malformed JSON both come out as null; parsing with exceptions off returns a
// discarded value instead of throwing.
json parsed_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  json value = json::parse(*text, nullptr, false);
  return value.is_discarded() ? json(nullptr) : value;
}

// The record from a row of kRecordColumns; `whole` adds the form figures
// and the decision's details of the single-record read.
Record record_of(const storage::Statement& row, bool whole) {
  Record record;
  record.id = row.text_at(0);
  json& body = record.body;
  // A null photo reference is sent as an empty string here, while the raw optional in the Record
  // keeps the difference for add_photo_address.
  body = {{"id", record.id},
          {"campaign_id", row.text_at(1)},
          {"station_id", row.int_at(2)},
          {"station_name", row.text_at(3)},
          {"station_code", row.text_at(4)},
          {"county_name", row.text_at(5)},
          {"ward_name", row.text_at(6)},
          {"photo_url", row.optional_text_at(10).value_or("")},
          {"status", row.text_at(11)},
          {"confidence", row.real_at(12)},
          {"validation_passed", row.is_null(13) ? json(nullptr) : json(row.int_at(13) != 0)},
          {"validation_errors", parsed_or_null(row.optional_text_at(14))},
          {"created_at", iso_utc(row.int_at(15))},
          {"updated_at", iso_utc(row.int_at(16))},
          {"submission_id", row.text_at(17)}};
  // Agent fields appear only when the submission names an agent (column 7), and the phone only
  // when one was given.
  if (!row.is_null(7)) {
    body["agent_name"] = row.text_at(8);
    if (auto phone = row.optional_text_at(9)) body["agent_phone"] = *phone;
  }
  // Review fields are left out, not set to null, until a reviewer has acted.
  if (!row.is_null(19)) body["reviewed_by"] = reviewer_name(row);
  if (!row.is_null(20)) body["reviewed_at"] = iso_utc(row.int_at(20));
  if (auto hash = row.optional_text_at(23)) body["evidence_hash"] = *hash;
  // Only the single-record read and the export ask for whole records; final_data is included only
  // when it parses to a non-null value, and the stored review_reason is sent as rejection_reason.
  if (whole) {
    body["extracted_data"] = parsed_or_null(row.optional_text_at(25));
    if (auto final_data = parsed_or_null(row.optional_text_at(26)); !final_data.is_null()) {
      body["final_data"] = std::move(final_data);
    }
    if (auto reason = row.optional_text_at(27)) body["rejection_reason"] = *reason;
  }
  record.photo_url = row.optional_text_at(10);
  record.stored_token = row.optional_text_at(24);
  return record;
}

// Candidate names of a race in ballot order, read once per race.
class Rosters {
 public:
  // Holds a reference to the connection, so a Rosters must not outlive the db.with callback it was
  // made in; both users create it inside one.
  explicit Rosters(Database::Connection& db) : db_(db) {}
  // Returns a reference into a std::map, which later insertions do not invalidate; the first call
  // for a race runs the query, every later call for that race reads the cached array, including an
  // empty one for a race without candidates.
  const json& of(const std::string& race_id) {
    auto it = names_.find(race_id);
    if (it != names_.end()) return it->second;
    auto rows = db_.prepare("SELECT name FROM candidates WHERE race_id = ? ORDER BY sort_order");
    rows.bind_all({race_id});
    json names = json::array();
    while (rows.step()) names.push_back(rows.text_at(0));
    return names_.emplace(race_id, std::move(names)).first->second;
  }

 private:
  Database::Connection& db_;
  std::map<std::string, json> names_;
};

// The service's own loopback address, placed before a rendered form path that starts with "/" so
// the console gets a full address.
std::string own_origin(const ServiceContext& service) {
  return "http://127.0.0.1:" + std::to_string(service.port());
}

// The photo a console loads: an uploaded photo at its public address, else
// the form as the service renders it. A submission that sent no photo has
// none. True when the address is the rendered form.
bool add_photo_address(const ServiceContext& service, Record& record) {
  // With no photo reference, or an empty one, no photo_download_url key is set at all;
  // submission_photo_address relies on that absence.
  if (!record.photo_url || record.photo_url->empty()) return false;
  // An uploaded photo is used only when the stored token was found and a photo store is
  // configured; otherwise the rendered form is linked instead.
  if (record.stored_token && service.photos) {
    record.body["photo_download_url"] = service.photos->public_url(*record.stored_token);
    return false;
  }
  std::string path = form_photo_path(service, record.id);
  record.body["photo_download_url"] = path.starts_with("/") ? own_origin(service) + path : path;
  return true;
}

// Where each figure stands on the rendered form photo, as fractions of it.
json form_regions(ServiceContext& service, const std::string& ocr_id) {
  // Any exception while reading the form content or laying out its regions yields an empty list
  // rather than failing the whole read.
  json regions = json::array();
  try {
    for (const core::FormRegion& region :
         core::form_photo_regions(results::form_photo_content(service.db, ocr_id))) {
      regions.push_back({{"label", region.label},
                         {"x", region.x},
                         {"y", region.y},
                         {"w", region.w},
                         {"h", region.h}});
    }
  } catch (const std::exception&) {
    return json::array();  // the figures stay reviewable without their places
  }
  return regions;
}

// The whole record of one form reading, as the reviewer's pane reads it.
json whole_record(ServiceContext& service, const std::string& ocr_id) {
  // The record and its roster are read inside one database access; the photo address and form
  // regions are added after it returns.
  std::optional<Record> record = service.db.with([&](Database::Connection& db) {
    auto row =
        db.prepare(std::string("SELECT ") + kRecordColumns + kRecordSource + " WHERE o.id = ?2");
    // ?1 is the public photo path used by the p2 join and ?2 the result id.
    row.bind_all({std::string(storage::kPublicPhotoPath), ocr_id});
    if (!row.step()) return std::optional<Record>();
    Record found = record_of(row, true);
    // Column 18 is the submission's race, whose candidate names the reviewer's pane shows beside
    // the figures.
    found.body["roster_candidate_names"] = Rosters(db).of(row.text_at(18));
    return std::optional<Record>(std::move(found));
  });
  // An unknown id gives 404.
  if (!record) throw ApiError(404, "OCR result not found.", "not_found");
  const bool rendered = add_photo_address(service, *record);
  // Places on the rendered form only: they say nothing about a real photo.
  record->body["form_regions"] = rendered ? form_regions(service, ocr_id) : json::array();
  return std::move(record->body);
}

// Supplies the campaign of a route keyed by result id, so membership is checked against the
// result's own campaign. The router calls it after authentication, so an unknown id yields 404
// only to a signed-in caller.
std::string campaign_of_ocr_result(ServiceContext& service, const httplib::Request& req) {
  const std::string ocr_id = http::path_param(req, 1);
  auto campaign = service.db.with([&](Database::Connection& db) -> std::optional<std::string> {
    auto row = db.prepare("SELECT campaign_id FROM ocr_results WHERE id = ?");
    row.bind_all({ocr_id});
    if (!row.step()) return std::nullopt;
    return row.text_at(0);
  });
  if (!campaign) throw ApiError(404, "OCR result not found.", "not_found");
  return *campaign;
}

// Trims surrounding whitespace, so a search of only spaces counts as no search at all.
std::string search_text(const httplib::Request& req) {
  std::string text = req.has_param("search") ? req.get_param_value("search") : "";
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  // SQLite's lower() folds ASCII letters only; fold the search the same way.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Lists one page of a campaign's results, filtered by optional status and by a station name or
// code search, with the total matching count.
void list_results(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  std::string status;
  // An empty status value is treated like an absent one.
  if (req.has_param("status") && !req.get_param_value("status").empty()) {
    status = req.get_param_value("status");
    if (std::find(kStatuses.begin(), kStatuses.end(), status) == kStatuses.end()) {
      throw ApiError(400,
                     "\"status\" takes pending, processing, completed, manual_review, confirmed "
                     "or failed.",
                     "invalid_request");
    }
  }
  const std::string search = search_text(req);
  // A requested limit above 1000 is cut to 1000, so limit=5000 reads 1000 rows.
  const int64_t limit = std::min(http::count_param(req, "limit", 1, kDefaultLimit), kMaxLimit);
  const int64_t offset = http::count_param(req, "offset", 0, 0);

  // Placeholders keep fixed positions: ?1 the public path, ?2 the campaign, ?3 the status and ?4
  // the search.
  auto [records, total] = call.service.db.with([&](Database::Connection& db) {
    std::vector<Value> params{std::string(storage::kPublicPhotoPath), call.campaign_id};
    std::string where = " WHERE o.campaign_id = ?2";
    if (!status.empty()) {
      where += " AND o.status = ?3";
      params.emplace_back(status);
    }
    if (!search.empty()) {
      where += " AND (instr(lower(s.name), ?4) > 0 OR instr(lower(s.code), ?4) > 0)";
      if (status.empty()) params.emplace_back(nullptr);  // ?3 unused
      params.emplace_back(search);
    }
    // The count needs the stations only for the search (?1 is bound, unused).
    auto count = db.prepare(
        "SELECT count(*) FROM ocr_results o JOIN stations s ON s.id = o.station_id" + where);
    count.bind_all(params);
    // count(*) always yields one row, so the step is not checked.
    count.step();
    const int64_t total = count.int_at(0);

    // The limit and offset take the next two positions after the filters: with status and search
    // set there are 4 parameters, giving LIMIT ?5 OFFSET ?6; with neither, LIMIT ?3 OFFSET ?4.
    const std::string page_at = std::to_string(params.size() + 1);
    params.emplace_back(limit);
    params.emplace_back(offset);
    // Newest first, with the id breaking ties so that results sharing a created time keep one
    // order from page to page.
    auto rows = db.prepare(std::string("SELECT ") + kRecordColumns + kRecordSource + where +
                           " ORDER BY o.created_ms DESC, o.id DESC LIMIT ?" + page_at +
                           " OFFSET ?" + std::to_string(params.size()));
    rows.bind_all(params);
    // One Rosters for the whole page, so each race's candidates are queried once however many of
    // its results appear.
    Rosters rosters(db);
    std::vector<Record> found;
    while (rows.step()) {
      Record record = record_of(rows, false);
      record.body["roster_candidate_names"] = rosters.of(rows.text_at(18));
      found.push_back(std::move(record));
    }
    return std::pair(std::move(found), total);
  });

  json results = json::array();
  // Photo addresses are added only after the database access has returned.
  for (Record& record : records) {
    add_photo_address(call.service, record);
    results.push_back(std::move(record.body));
  }
  // `count` is every matching record as well: the submissions screen takes it
  // as its total beside the page it received.
  http::send_json(res, {{"results", std::move(results)}, {"count", total}, {"total", total}});
}

void read_result(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  http::send_json(res, whole_record(call.service, http::path_param(req, 1)));
}

// All times written or compared by these routes come from the session store's clock.
int64_t now_of(const CampaignCall& call) { return call.service.sessions.clock().now_ms(); }

// Confirms one result, with optional corrections: an absent or null corrections confirms the
// figures as read, and any other non-object gives 400. The answer is the whole record read again
// after the transaction.
void confirm_result(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  const std::string ocr_id = http::path_param(req, 1);
  const json body = http::parse_object_body(req);
  json corrections = nullptr;
  if (auto it = body.find("corrections"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) {
      throw ApiError(400, "\"corrections\" must be an object of form figures.",
                     "invalid_corrections");
    }
    corrections = *it;
  }
  const int64_t now_ms = now_of(call);
  // The confirmation and its change notice go through confirm_form inside one transaction.
  call.service.db.with([&](Database::Connection& db) {
    db.transaction([&] {
      results::confirm_form(db, call.service.changes, ocr_id, call.caller.user_id, corrections,
                            now_ms);
    });
  });
  http::send_json(res, whole_record(call.service, ocr_id));
}

// Rejects one result; a reason is required, and the answer is the whole record read again after
// the transaction.
void reject_result(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  const std::string ocr_id = http::path_param(req, 1);
  const json body = http::parse_object_body(req);
  const std::string reason = http::required_text(body, "reason");
  const int64_t now_ms = now_of(call);
  call.service.db.with([&](Database::Connection& db) {
    db.transaction([&] {
      results::reject_form(db, call.service.changes, ocr_id, call.caller.user_id, reason, now_ms);
    });
  });
  http::send_json(res, whole_record(call.service, ocr_id));
}

void save_form_serial(const CampaignCall& call, const httplib::Request& req,
                      httplib::Response& res) {
  // Capture 1 is the campaign, which the router checks; capture 2 is the submission.
  const std::string submission_id = http::path_param(req, 2);
  const json body = http::parse_object_body(req);
  const std::string serial = http::required_text(body, "form_serial");
  const int64_t now_ms = now_of(call);
  const results::SerialCheck check = call.service.db.with([&](Database::Connection& db) {
    return db.transaction([&] {
      return results::record_form_serial(db, call.service.changes, call.campaign_id, submission_id,
                                         serial, call.caller.user_id, now_ms);
    });
  });
  // duplicate is always sent; the conflicting station only when record_form_serial reports one.
  json answer = {{"duplicate", check.duplicate}};
  if (check.conflicting_station_id)
    answer["conflicting_station_id"] = *check.conflicting_station_id;
  http::send_json(res, answer);
}

// Submissions received per hour over the last two days up to now, oldest
// hour first, every hour listed.
void submission_volume(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  const int64_t now_ms = now_of(call);
  // Rounds down to the start of the hour, and the double modulo keeps that true for a negative
  // time too: now 7,200,500 ms has remainder 500 and gives 7,200,000. The first bucket starts 47
  // hours earlier, so the 48 buckets end with the current, partial hour.
  const int64_t this_hour = now_ms - ((now_ms % kHourMs) + kHourMs) % kHourMs;
  const int64_t first_hour = this_hour - (kVolumeHours - 1) * kHourMs;
  std::vector<int64_t> counts(kVolumeHours, 0);
  call.service.db.with([&](Database::Connection& db) {
    // Integer division of the offset from the first hour by an hour gives each submission's bucket
    // index; only submissions from the first hour up to now are counted.
    auto rows = db.prepare(
        "SELECT (submitted_ms - ?1) / ?2, count(*) FROM submissions "
        "WHERE campaign_id = ?3 AND submitted_ms >= ?1 AND submitted_ms <= ?4 GROUP BY 1");
    rows.bind_all({first_hour, kHourMs, call.campaign_id, now_ms});
    while (rows.step()) {
      const int64_t at = rows.int_at(0);
      // Indexes outside the 48 buckets are dropped, and hours with no rows stay at 0.
      if (at >= 0 && at < kVolumeHours) counts[static_cast<size_t>(at)] = rows.int_at(1);
    }
  });
  json hours = json::array();
  for (int i = 0; i < kVolumeHours; ++i) {
    // i is promoted to 64 bits before multiplying by kHourMs, so the product cannot overflow.
    hours.push_back({{"hour", iso_utc(first_hour + i * kHourMs)}, {"count", counts[i]}});
  }
  http::send_json(res, {{"hours", std::move(hours)}});
}

// Whether the caller's membership in this campaign lists the capability.
bool holds(const CampaignCall& call, std::string_view capability) {
  const auto& held = call.membership.capabilities;
  return std::find(held.begin(), held.end(), capability) != held.end();
}

// Refuses with 403 when the capability is missing.
void require(const CampaignCall& call, std::string_view capability) {
  if (!holds(call, capability)) {
    throw ApiError(403, "You do not have permission to do this in this campaign.",
                   "missing_capability");
  }
}

// Confirms or rejects many results in one transaction. Results already
// decided are skipped; ids that are not results of the campaign are listed
// as errors. Each decision is audited as a single one is.
void bulk_decide(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  const json body = http::parse_object_body(req);
  const auto ids = body.find("ids");
  // The list must hold 1 to 500 entries; more than 500 is refused outright, not trimmed.
  if (ids == body.end() || !ids->is_array() || ids->empty() || ids->size() > kMaxBulk) {
    throw ApiError(400, "\"ids\" must list 1 to " + std::to_string(kMaxBulk) + " results.",
                   "invalid_request");
  }
  std::vector<std::string> wanted;
  for (const json& id : *ids) {
    if (!id.is_string() || id.get<std::string>().empty()) {
      throw ApiError(400, "Every entry of \"ids\" must be a result id.", "invalid_request");
    }
    // Repeated ids are dropped, keeping the first-seen order: ["a","b","a"] decides a and b once
    // each.
    if (std::find(wanted.begin(), wanted.end(), id.get<std::string>()) == wanted.end()) {
      wanted.push_back(id.get<std::string>());
    }
  }
  // A missing or non-string action becomes empty and is then refused like any other unknown value;
  // a reason is read only for reject.
  const std::string action =
      body.value("action", json()).is_string() ? body["action"].get<std::string>() : "";
  if (action != "confirm" && action != "reject") {
    throw ApiError(400, "\"action\" takes confirm or reject.", "invalid_request");
  }
  std::string reason;
  if (action == "reject") reason = http::required_text(body, "reason");
  const int64_t now_ms = now_of(call);

  int64_t updated = 0, skipped = 0;
  json errors = json::array();
  call.service.db.with([&](Database::Connection& db) {
    db.transaction([&] {
      auto row = db.prepare(
          "SELECT campaign_id, status, reviewed_by IS NOT NULL FROM ocr_results WHERE id = ?");
      for (const std::string& id : wanted) {
        row.bind_all({id});
        // An id that does not exist and an id of another campaign get the same error entry.
        if (!row.step() || row.text_at(0) != call.campaign_id) {
          errors.push_back({{"id", id}, {"error", "OCR result not found."}});
          continue;
        }
        // Results already decided count as skipped, not as errors.
        if (results::already_reviewed(row.text_at(1), row.int_at(2) != 0)) {
          ++skipped;
          continue;
        }
        if (action == "confirm") {
          // Bulk confirmation never applies corrections; the figures are confirmed as read.
          results::confirm_form(db, call.service.changes, id, call.caller.user_id, nullptr, now_ms);
        } else {
          results::reject_form(db, call.service.changes, id, call.caller.user_id, reason, now_ms);
        }
        ++updated;
      }
    });
  });
  json answer = {{"updated", updated}, {"skipped", skipped}};
  // The errors key is sent only when some id was not found.
  if (!errors.empty()) answer["errors"] = std::move(errors);
  http::send_json(res, answer);
}

// The same status check as list_results, returning an empty string when no filter is given.
std::string status_param(const httplib::Request& req) {
  if (!req.has_param("status") || req.get_param_value("status").empty()) return {};
  std::string status = req.get_param_value("status");
  if (std::find(kStatuses.begin(), kStatuses.end(), status) == kStatuses.end()) {
    throw ApiError(400,
                   "\"status\" takes pending, processing, completed, manual_review, confirmed "
                   "or failed.",
                   "invalid_request");
  }
  return status;
}

// The review queue as a spreadsheet: every result with its reviewer's
// decision and times, newest first.
void export_review(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  // Beyond the review capability the route demands, the export also requires the export
  // capability.
  require(call, "export");
  const std::string status = status_param(req);
  std::string csv =
      csv_line({"ocr_result_id", "submission_id", "station_code", "station_name", "county", "ward",
                "agent", "status", "confidence", "validation_passed", "validation_errors",
                "submitted_at", "reviewed_at", "reviewed_by", "rejection_reason", "evidence_hash"});
  call.service.db.with([&](Database::Connection& db) {
    // Same placeholder layout as list_results, without search or paging, so every matching result
    // is written.
    std::vector<Value> params{std::string(storage::kPublicPhotoPath), call.campaign_id};
    std::string where = " WHERE o.campaign_id = ?2";
    if (!status.empty()) {
      where += " AND o.status = ?3";
      params.emplace_back(status);
    }
    auto rows = db.prepare(std::string("SELECT ") + kRecordColumns + kRecordSource + where +
                           " ORDER BY o.created_ms DESC, o.id DESC");
    rows.bind_all(params);
    while (rows.step()) {
      // Whole records are read so that rejection_reason is available for its column.
      const Record record = record_of(rows, true);
      const json& b = record.body;
      std::string errors;
      // Errors are joined with "; ", and entries that are not strings are written as their JSON
      // text: ["a",{"x":1}] becomes a; {"x":1}.
      if (b["validation_errors"].is_array()) {
        for (const json& e : b["validation_errors"]) {
          if (!errors.empty()) errors += "; ";
          errors += e.is_string() ? e.get<std::string>() : e.dump();
        }
      }
      char confidence[16];
      // Two decimals, so 0.876 is written as 0.88.
      std::snprintf(confidence, sizeof confidence, "%.2f", b["confidence"].get<double>());
      csv += csv_line(
          {b["id"], b["submission_id"], b["station_code"], b["station_name"], b["county_name"],
           b["ward_name"], b.value("agent_name", ""), b["status"], confidence,
           b["validation_passed"].is_null() ? ""
                                            : (b["validation_passed"].get<bool>() ? "yes" : "no"),
           errors, b["created_at"], b.value("reviewed_at", ""), b.value("reviewed_by", ""),
           b.value("rejection_reason", ""), b.value("evidence_hash", "")});
    }
  });
  // Sent as a download named review-queue.csv rather than shown inline.
  res.set_header("Content-Disposition", "attachment; filename=\"review-queue.csv\"");
  res.set_content(csv, "text/csv; charset=utf-8");
}

// Rebuilds every tally of the campaign from its counted station results,
// runs the anomaly checks again and pushes a new snapshot.
void recompute_tallies(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  // The route admits any member, and this check narrows it to holders of any one of three
  // capabilities.
  if (!holds(call, "results.review") && !holds(call, "conflicts.resolve") &&
      !holds(call, "anomalies.triage")) {
    throw ApiError(403, "You do not have permission to do this in this campaign.",
                   "missing_capability");
  }
  const int64_t now_ms = now_of(call);
  const int64_t stations = call.service.db.with([&](Database::Connection& db) {
    return db.transaction([&] {
      // Race ids are gathered first, then each race's tallies are rebuilt in sort order, all in
      // one transaction.
      auto races = db.prepare("SELECT id FROM races WHERE campaign_id = ? ORDER BY sort_order, id");
      races.bind_all({call.campaign_id});
      std::vector<std::string> ids;
      while (races.step()) ids.push_back(races.text_at(0));
      for (const std::string& race_id : ids) {
        results::rebuild_tallies(db, call.campaign_id, race_id, now_ms);
      }
      // The number check_campaign returns is what the answer reports as enqueued.
      return results::check_campaign(db, call.campaign_id, now_ms);
    });
  });
  // Marks the campaign changed only after the transaction has returned.
  call.service.changes.mark_changed(call.campaign_id);
  http::send_json(res, {{"enqueued", stations}});
}

}  // namespace

// The address a console should load for a submission's photo, found through its form reading. It
// gives nullopt when the submission has no reading, or when the reading has no photo reference.
std::optional<std::string> submission_photo_address(ServiceContext& service,
                                                    const std::string& submission_id) {
  std::optional<Record> record = service.db.with([&](Database::Connection& db) {
    auto row = db.prepare(std::string("SELECT ") + kRecordColumns + kRecordSource +
                          " WHERE o.submission_id = ?2");
    row.bind_all({std::string(storage::kPublicPhotoPath), submission_id});
    if (!row.step()) return std::optional<Record>();
    return std::optional<Record>(record_of(row, false));
  });
  if (!record) return std::nullopt;
  add_photo_address(service, *record);
  // add_photo_address sets no address when the reference is empty.
  if (!record->body.contains("photo_download_url")) return std::nullopt;
  return record->body["photo_download_url"].get<std::string>();
}

// Campaign paths take the campaign id from capture 1, while result paths find it through
// campaign_of_ocr_result. Reads need campaign.read, and decisions need the review capability.
void add_review_routes(Router& router) {
  router.campaign(Method::Get, R"(/api/ocr/campaigns/([^/]+)/results)", "campaign.read",
                  list_results);
  router.campaign(Method::Post, R"(/api/ocr/campaigns/([^/]+)/results/bulk)", kReview, bulk_decide);
  const std::string campaign = R"(/api/tallyvane/campaigns/([^/]+))";
  router.campaign(Method::Get, campaign + "/review/export.csv", kReview, export_review);
  // Admits any member; recompute_tallies applies its own capability check.
  router.campaign(Method::Post, campaign + "/tallies/recompute", kAnyMember, recompute_tallies);
  const std::string result = R"(/api/ocr/results/([^/]+))";
  router.campaign(Method::Get, result, "campaign.read", campaign_of_ocr_result, read_result);
  router.campaign(Method::Put, result + "/confirm", kReview, campaign_of_ocr_result,
                  confirm_result);
  router.campaign(Method::Put, result + "/reject", kReview, campaign_of_ocr_result, reject_result);

  const std::string submissions = R"(/api/tallyvane/campaigns/([^/]+)/submissions)";
  router.campaign(Method::Get, submissions + "/volume", "campaign.read", submission_volume);
  // The submission id is capture 2, after the campaign.
  router.campaign(Method::Post, submissions + R"(/([^/]+)/form-serial)", kReview, save_form_serial);
}

}  // namespace tallyvane::routes
