// Result submissions as the console sends them: one at a time from the submit
// screen, or in batches from the outbox's sync engine. Both are idempotent by
// the sender's client_id: a repeat is answered with the first answer's
// identifiers and stores nothing.
#include <cmath>

#include "core/crypto.h"
#include "core/json_limits.h"
#include "core/text.h"
#include "http/api.h"
#include "results/intake.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

using http::json;

constexpr std::string_view kSubmit = "results.submit";
constexpr size_t kMaxBatch = 100;
constexpr size_t kMaxClientIdLength = 200;

// A shape problem of one entry; answered to the sender, never retried.
struct EntryRefused {
  std::string message;
};

std::optional<double> optional_coordinate(const json& entry, const char* member, double limit) {
  auto it = entry.find(member);
  if (it == entry.end() || it->is_null()) return std::nullopt;
  if (!it->is_number() || !std::isfinite(it->get<double>()) ||
      std::fabs(it->get<double>()) > limit) {
    throw EntryRefused{std::string("\"") + member + "\" must be a number of degrees or null."};
  }
  return it->get<double>();
}

std::optional<std::string> optional_string(const json& entry, const char* member) {
  auto it = entry.find(member);
  if (it == entry.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw EntryRefused{std::string("\"") + member + "\" must be a string."};
  return it->get<std::string>();
}

std::string client_id_of(const json& entry) {
  auto it = entry.find("client_id");
  if (it == entry.end() || !it->is_string() || it->get<std::string>().empty()) {
    throw EntryRefused{"\"client_id\" is required."};
  }
  const std::string id = it->get<std::string>();
  if (utf8_length(id) > kMaxClientIdLength) {
    throw EntryRefused{"\"client_id\" is longer than 200 characters."};
  }
  return id;
}

// The client_id an answer entry carries: the sender's own when it is a
// valid one, else null (whatever else was sent is never echoed).
json echoed_client_id(const json& entry) {
  if (!entry.is_object()) return nullptr;
  try {
    return client_id_of(entry);
  } catch (const EntryRefused&) {
    return nullptr;
  }
}

// The submission an entry describes; EntryRefused for a malformed entry.
results::SubmissionInput read_entry(const std::string& campaign_id, const json& entry,
                                    const std::optional<std::string>& sync_session) {
  if (!entry.is_object()) throw EntryRefused{"Each submission must be a JSON object."};
  results::SubmissionInput input;
  input.campaign_id = campaign_id;
  input.client_id = client_id_of(entry);
  input.agent_id = optional_string(entry, "agent_id").value_or("");
  if (input.agent_id.empty()) throw EntryRefused{"\"agent_id\" is required."};
  auto station = entry.find("station_id");
  if (station == entry.end() || !station->is_number_integer() || station->get<int64_t>() < 1) {
    throw EntryRefused{"\"station_id\" must be a station number."};
  }
  input.station_id = station->get<int64_t>();
  input.race_id = optional_string(entry, "campaign_race_id").value_or("");
  auto form = entry.find("form_data");
  if (form == entry.end() || !form->is_object() || form->empty()) {
    throw EntryRefused{"\"form_data\" must map candidates to votes."};
  }
  for (const auto& [key, votes] : form->items()) {
    if (key.empty() || key.size() > 200)
      throw EntryRefused{"Candidate names must be 1 to 200 characters."};
    if (!votes.is_number_integer() || votes.get<int64_t>() < 0 || votes.get<int64_t>() > 100000) {
      throw EntryRefused{"Votes for \"" + key + "\" must be a whole number from 0 to 100000."};
    }
  }
  input.form_data = *form;
  input.photo_url = optional_string(entry, "photo_url");
  input.gps_lat = optional_coordinate(entry, "gps_lat", 90);
  input.gps_lng = optional_coordinate(entry, "gps_lng", 180);
  input.queued_at = optional_string(entry, "queued_at");
  input.sync_session_id = sync_session;
  return input;
}

struct Outcome {
  // "synced", "already_synced", "invalid", "forbidden", "client_id_reused"
  std::string status;
  json record;  // the stored submission (only when synced or already_synced)
  std::string error;
};

// Who sends: staff (agents.manage or campaign.settings) report for any agent
// of the campaign; anyone else holding results.submit only as the agent
// record linked to their own account.
struct Sender {
  std::string user_id;
  bool staff = false;
};

Sender sender_of(const CampaignCall& call) {
  return {call.caller.user_id,
          call.membership.has("agents.manage") || call.membership.has("campaign.settings")};
}

bool may_report_as(storage::Database::Connection& db, const Sender& sender,
                   const std::string& campaign_id, const std::string& agent_id) {
  if (sender.staff) return true;
  auto own = db.prepare("SELECT 1 FROM agents WHERE id = ? AND campaign_id = ? AND user_id = ?");
  own.bind_all({agent_id, campaign_id, sender.user_id});
  return own.step();
}

// Stores one entry inside the caller's transaction, or finds the earlier
// one with its client_id. A refused entry leaves nothing behind: its writes
// are undone to a savepoint.
Outcome accept_entry(storage::Database::Connection& db, const ServiceContext& service,
                     const Sender& sender, const std::string& campaign_id, const json& entry,
                     const std::optional<std::string>& sync_session) {
  results::SubmissionInput input;
  try {
    input = read_entry(campaign_id, entry, sync_session);
  } catch (const EntryRefused& refused) {
    return {"invalid", json(), refused.message};
  }
  if (!may_report_as(db, sender, campaign_id, input.agent_id)) {
    return {"forbidden", json(), "You can only submit results as your own agent."};
  }
  if (auto earlier = results::submission_by_client_id(db, campaign_id, input.client_id)) {
    // A repeat gets the first answer only when it carries the same report;
    // anything else would silently drop the second one (or show another
    // agent's record to this sender).
    if (!results::same_report(db, *earlier, input)) {
      return {"client_id_reused", json(),
              "This client_id was already used for a different submission."};
    }
    return {"already_synced", *earlier, ""};
  }
  db.exec_script("SAVEPOINT submission_entry");
  try {
    results::AcceptedSubmission accepted =
        results::accept_submission(db, service.changes, input, service.clock->now_ms());
    db.exec_script("RELEASE submission_entry");
    return {"synced", accepted.record, ""};
  } catch (const results::InvalidSubmission& refused) {
    db.exec_script("ROLLBACK TO submission_entry");
    db.exec_script("RELEASE submission_entry");
    return {"invalid", json(), refused.what()};
  } catch (...) {
    db.exec_script("ROLLBACK TO submission_entry");
    db.exec_script("RELEASE submission_entry");
    throw;
  }
}

// The sync session a batch reports under: the sender's when this campaign
// knows it, else a new one.
std::string sync_session_for(storage::Database::Connection& db, const std::string& campaign_id,
                             const std::optional<std::string>& asked, int64_t now_ms) {
  if (asked && !asked->empty()) {
    auto known = db.prepare("SELECT 1 FROM sync_sessions WHERE id = ? AND campaign_id = ?");
    known.bind_all({*asked, campaign_id});
    if (known.step()) {
      db.prepare("UPDATE sync_sessions SET last_ms = ? WHERE id = ?").run({now_ms, *asked});
      return *asked;
    }
  }
  const std::string id = "sync-" + crypto::random_token(12);
  db.prepare("INSERT INTO sync_sessions(id, campaign_id, created_ms, last_ms) VALUES (?, ?, ?, ?)")
      .run({id, campaign_id, now_ms, now_ms});
  return id;
}

void submit_one(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  call.service.faults->run("submit", res, [&] {
    const json body = http::parse_object_body(req);
    Outcome outcome = call.service.db.with([&](storage::Database::Connection& db) {
      return db.transaction([&] {
        return accept_entry(db, call.service, sender_of(call), call.campaign_id, body,
                            std::nullopt);
      });
    });
    if (outcome.status == "invalid") throw ApiError(400, outcome.error, "invalid_submission");
    if (outcome.status == "forbidden") throw ApiError(403, outcome.error, "not_own_agent");
    if (outcome.status == "client_id_reused")
      throw ApiError(409, outcome.error, "client_id_reused");
    http::send_json(res, outcome.record, outcome.status == "synced" ? 201 : 200);
  });
}

void sync_batch(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  call.service.faults->run("sync", res, [&] {
    const json body = http::parse_object_body(req);
    auto list = body.find("submissions");
    if (list == body.end() || !list->is_array()) {
      throw ApiError(400, "\"submissions\" must be a list.", "invalid_request");
    }
    if (list->size() > kMaxBatch) {
      throw ApiError(400, "A batch carries at most 100 submissions.", "batch_too_large");
    }
    std::optional<std::string> asked;
    if (auto it = body.find("session_id"); it != body.end() && it->is_string()) {
      asked = it->get<std::string>();
    }
    const int64_t now_ms = call.service.clock->now_ms();
    const Sender sender = sender_of(call);
    json answer = call.service.db.with([&](storage::Database::Connection& db) {
      return db.transaction([&] {
        const std::string session = sync_session_for(db, call.campaign_id, asked, now_ms);
        json results = json::array();
        for (const json& entry : *list) {
          json result = {{"client_id", echoed_client_id(entry)}};
          Outcome outcome =
              accept_entry(db, call.service, sender, call.campaign_id, entry, session);
          result["status"] = outcome.status;
          if (outcome.status != "synced" && outcome.status != "already_synced") {
            result["error"] = outcome.error;
            result["retryable"] = false;
          } else {
            result["server_id"] = outcome.record.value("id", json(nullptr));
            result["sequence"] = outcome.record.value("sequence", json(nullptr));
          }
          results.push_back(std::move(result));
        }
        return json{{"session_id", session}, {"results", std::move(results)}};
      });
    });
    http::send_json(res, answer);
  });
}

}  // namespace

void add_submission_routes(Router& router) {
  const std::string base = R"(/api/tallyvane/campaigns/([^/]+)/submissions)";
  router.campaign(Method::Post, base, kSubmit, submit_one);
  router.campaign(Method::Post, base + "/sync", kSubmit, sync_batch);
}

}  // namespace tallyvane::routes
