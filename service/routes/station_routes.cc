// The station register of a campaign: the list with its filters, the CSV
// download, and the supervisor actions on a station whose result needs one.
#include <array>
#include <string_view>

#include "core/csv.h"
#include "http/api.h"
#include "results/station_status.h"
#include "routes/routes.h"
#include "routes/station_json.h"
#include "routes/station_register.h"

namespace tallyvane::routes {

namespace {

using storage::Database;

// A supervisor action and the state it leaves the station in.
struct SupervisorAction {
  std::string_view action;
  std::string_view status;
};
// Each action's status is both what record_supervisor_action stores and what the answer reports as
// station_status.
constexpr std::array<SupervisorAction, 3> kSupervisorActions = {{
    {"request_reupload", "needs_reupload"},
    {"mark_unresolved", "unresolved"},
    {"escalate", "escalated"},
}};

// Ward and query filters are applied after the memo lookup, so each keystroke only filters a
// cached index; the race chooses which index is used.
void list_stations(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  stations::StationFilter filter = stations::filter_from_request(req);
  filter.race_id = req.has_param("race") ? req.get_param_value("race") : std::string();
  std::string body = call.service.db.with([&](Database::Connection& db) {
    // The race is checked before the memo lookup, so an unknown race id throws before any index is
    // built or stored.
    if (!filter.race_id.empty()) {
      // Each race of a campaign covers the campaign's own area.
      auto known = db.prepare("SELECT 1 FROM races WHERE id = ? AND campaign_id = ?");
      known.bind_all({filter.race_id, call.campaign_id});
      if (!known.step()) throw http::ApiError(404, "Race not found.", "not_found");
    }
    // Keys differ for an empty race and for the explicit id of the first race, so both can hold
    // equal indexes.
    const auto index = call.service.register_memo->registers.get(
        db, RegisterMemo::key(call.campaign_id, filter.race_id),
        [&] { return stations::index_stations(db, call.campaign_id, filter.race_id); });
    return stations::station_list_json(*index, filter);
  });
  // The body is already JSON text, so it is set directly rather than through send_json.
  res.status = 200;
  res.set_content(std::move(body), "application/json; charset=utf-8");
}

// The export reads no "race" parameter, so statuses come from the campaign's first race; it
// queries the register directly rather than the memo.
void export_stations(const CampaignCall& call, const httplib::Request& req,
                     httplib::Response& res) {
  const stations::StationFilter filter = stations::filter_from_request(req);
  const auto rows = call.service.db.with([&](Database::Connection& db) {
    return stations::list_stations(db, call.campaign_id, filter);
  });
  std::string csv = csv_line({"station_id", "station_code", "station_name", "registered_voters",
                              "ward", "constituency", "county", "registration_centre",
                              "assigned_agent", "station_status"});
  for (const auto& row : rows) {
    csv +=
        csv_line({std::to_string(row.id), row.code, row.name, std::to_string(row.registered_voters),
                  row.ward_name, row.constituency_name, row.county_name, row.reg_centre_name,
                  row.agent_name.value_or(""), row.status});
  }
  res.set_header("Content-Disposition", "attachment; filename=\"stations.csv\"");
  res.set_content(csv, "text/csv; charset=utf-8");
}

void resolve_station(const CampaignCall& call, const httplib::Request& req,
                     httplib::Response& res) {
  // Capture 2 of the route pattern is the station id; a bad id is a 404 before the body is parsed.
  const int64_t station_id = stations::station_id_param(http::path_param(req, 2));
  const http::json body = http::parse_object_body(req);
  const std::string action = http::required_text(body, "action");
  std::string note;
  // An absent or null note becomes empty; any other non-string value is a 400.
  if (auto it = body.find("note"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) {
      throw http::ApiError(400, "Member \"note\" must be a string.", "invalid_request");
    }
    note = it->get<std::string>();
  }
  const SupervisorAction* chosen = nullptr;
  for (const auto& candidate : kSupervisorActions) {
    if (candidate.action == action) chosen = &candidate;
  }
  if (!chosen) {
    throw http::ApiError(400,
                         "\"action\" must be one of request_reupload, mark_unresolved or escalate.",
                         "invalid_request");
  }
  // The time is read once before the transaction and stored with the action.
  const int64_t now_ms = call.service.sessions.clock().now_ms();
  call.service.db.with([&](Database::Connection& db) {
    // The scope check, the needs-supervisor check and the write share one transaction, so the
    // state that was checked is the state that gets written.
    db.transaction([&] {
      if (!stations::in_scope(db, call.campaign_id, station_id)) {
        throw http::ApiError(404, "Station not found.", "not_found");
      }
      if (!results::needs_supervisor(db, call.campaign_id, station_id)) {
        // in_scope has already confirmed the station exists, so this lookup is expected to find
        // its name for the 409 message.
        auto name = db.prepare("SELECT name FROM stations WHERE id = ?");
        name.bind_all({station_id});
        name.step();
        throw http::ApiError(409, name.text_at(0) + " does not need a supervisor.",
                             "not_supervisor_required");
      }
      results::record_supervisor_action(db, call.campaign_id, station_id,
                                        std::string(chosen->status), note, call.caller.user_id,
                                        now_ms);
    });
  });
  http::send_json(res, {{"station_id", station_id},
                        {"action", action},
                        {"station_status", std::string(chosen->status)}});
}

}  // namespace

// The list needs campaign.read, the CSV needs export and resolving needs agents.manage; being a
// POST, resolving is also refused once the campaign is closed.
void add_station_routes(Router& router) {
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/stations)", "campaign.read",
                  list_stations);
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/stations/export\.csv)", "export",
                  export_stations);
  router.campaign(Method::Post, R"(/api/tallyvane/campaigns/([^/]+)/stations/([^/]+)/resolve)",
                  "agents.manage", resolve_station);
}

}  // namespace tallyvane::routes
