// Field agents of a campaign, their station assignments, and the managers'
// replacement of one agent's whole station set.
#include <algorithm>
#include <map>
#include <set>

#include "http/api.h"
#include "routes/routes.h"
#include "routes/station_register.h"

namespace tallyvane::routes {

namespace {

using storage::Database;

void list_agents(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  http::json agents = call.service.db.with([&](Database::Connection& db) {
    std::map<std::string, http::json> stations_of;
    auto held = db.prepare(
        "SELECT agent_id, station_id FROM assignments WHERE campaign_id = ? "
        "ORDER BY agent_id, station_id");
    held.bind_all({call.campaign_id});
    while (held.step()) {
      auto& list = stations_of[held.text_at(0)];
      if (list.is_null()) list = http::json::array();
      list.push_back(held.int_at(1));
    }
    auto rows = db.prepare(
        "SELECT id, campaign_id, name, phone, email, status, campaign_role, field_roles, "
        "last_active_at, created_at FROM agents WHERE campaign_id = ? ORDER BY name, id");
    rows.bind_all({call.campaign_id});
    http::json out = http::json::array();
    while (rows.step()) {
      const std::string id = rows.text_at(0);
      auto found = stations_of.find(id);
      http::json agent = {
          {"id", id},
          {"campaign_id", rows.text_at(1)},
          {"name", rows.text_at(2)},
          {"phone", rows.text_at(3)},
          {"email", rows.text_at(4)},
          {"status", rows.text_at(5)},
          {"campaign_role", rows.text_at(6)},
          {"field_roles", http::json::parse(rows.text_at(7), nullptr, false)},
          {"assigned_stations",
           found == stations_of.end() ? http::json::array() : std::move(found->second)},
          {"created_at", rows.text_at(9)}};
      if (agent["field_roles"].is_discarded()) agent["field_roles"] = http::json::array();
      if (auto last = rows.optional_text_at(8)) agent["last_active_at"] = *last;
      out.push_back(std::move(agent));
    }
    return out;
  });
  const size_t count = agents.size();
  http::send_json(res, {{"agents", std::move(agents)}, {"count", count}});
}

void list_assignments(const CampaignCall& call, const httplib::Request&,
                      httplib::Response& res) {
  auto [list, unassigned] = call.service.db.with([&](Database::Connection& db) {
    auto rows = db.prepare(R"sql(
      SELECT a.agent_id, ag.name, s.id, s.name, s.code, w.name, s.lat, s.lng
      FROM assignments a
      JOIN agents ag ON ag.id = a.agent_id
      JOIN stations s ON s.id = a.station_id
      JOIN wards w ON w.id = s.ward_id
      WHERE a.campaign_id = ?
      ORDER BY s.code)sql");
    rows.bind_all({call.campaign_id});
    http::json out = http::json::array();
    while (rows.step()) {
      out.push_back({{"agent_id", rows.text_at(0)},
                     {"agent_name", rows.text_at(1)},
                     {"station_id", rows.int_at(2)},
                     {"station_name", rows.text_at(3)},
                     {"station_code", rows.text_at(4)},
                     {"ward_name", rows.text_at(5)},
                     {"lat", rows.real_at(6)},
                     {"lng", rows.real_at(7)}});
    }
    return std::make_pair(std::move(out), stations::unassigned_count(db, call.campaign_id));
  });
  const size_t count = list.size();
  http::send_json(res, {{"assignments", std::move(list)},
                        {"count", count},
                        {"unassigned_stations", unassigned}});
}

// The body's station_ids: an array of station numbers, duplicates dropped.
std::vector<int64_t> station_ids_of(const http::json& body) {
  auto it = body.find("station_ids");
  if (it == body.end() || !it->is_array()) {
    throw http::ApiError(400, "\"station_ids\" must be an array of station numbers.",
                         "invalid_request");
  }
  std::set<int64_t> ids;
  for (const auto& item : *it) {
    if (!item.is_number_integer()) {
      throw http::ApiError(400, "\"station_ids\" must be an array of station numbers.",
                           "invalid_request");
    }
    ids.insert(item.get<int64_t>());
  }
  return {ids.begin(), ids.end()};
}

// Replaces the agent's station set in one transaction: every station must be
// in the campaign's scope and free or already the agent's; nothing changes
// when one is not.
void replace_agent_stations(const CampaignCall& call, const httplib::Request& req,
                            httplib::Response& res) {
  const std::string agent_id = http::path_param(req, 2);
  const std::vector<int64_t> ids = station_ids_of(http::parse_object_body(req));
  call.service.db.with([&](Database::Connection& db) {
    db.transaction([&] {
      auto agent = db.prepare("SELECT name FROM agents WHERE id = ? AND campaign_id = ?");
      agent.bind_all({agent_id, call.campaign_id});
      if (!agent.step()) throw http::ApiError(404, "Agent not found.", "not_found");

      auto holder = db.prepare(R"sql(
        SELECT s.name, s.code, a.agent_id, ag.name FROM stations s
        LEFT JOIN assignments a ON a.campaign_id = ? AND a.station_id = s.id
        LEFT JOIN agents ag ON ag.id = a.agent_id
        WHERE s.id = ?)sql");
      for (int64_t id : ids) {
        if (!stations::in_scope(db, call.campaign_id, id)) {
          throw http::ApiError(
              400, "Station " + std::to_string(id) + " is not in this campaign.",
              "station_not_in_campaign");
        }
        holder.bind_all({call.campaign_id, id});
        holder.step();
        if (!holder.is_null(2) && holder.text_at(2) != agent_id) {
          throw http::ApiError(409,
                               holder.text_at(0) + " (" + holder.text_at(1) +
                                   ") is already assigned to " + holder.text_at(3) + ".",
                               "station_taken");
        }
      }
      db.prepare("DELETE FROM assignments WHERE campaign_id = ? AND agent_id = ?")
          .run({call.campaign_id, agent_id});
      auto insert =
          db.prepare("INSERT INTO assignments(campaign_id, station_id, agent_id) VALUES (?, ?, ?)");
      for (int64_t id : ids) insert.run({call.campaign_id, id, agent_id});
    });
  });
  http::send_json(res, {{"agent_id", agent_id}, {"station_ids", ids}, {"count", ids.size()}});
}

}  // namespace

void add_agent_routes(Router& router) {
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/agents)",
                     "campaign.read", list_agents);
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/assignments)",
                     "campaign.read", list_assignments);
  router.campaign(Method::Put,
                     R"(/api/tallyvane/campaigns/([^/]+)/agents/([^/]+)/stations)",
                     "agents.manage", replace_agent_stations);
}

}  // namespace tallyvane::routes
