// Field agents of a campaign, their station assignments, and the managers'
// replacement of one agent's whole station set.
#include <algorithm>
#include <map>
#include <set>

#include "http/api.h"
#include "routes/json_text.h"
#include "routes/routes.h"
#include "routes/station_register.h"

namespace tallyvane::routes {

namespace {

using storage::Database;

// The agents list and the assignments are read with the register on every
// search; with thousands of agents and stations they are written straight
// into the answer (routes/json_text.h), members in name order, and kept
// until the database changes (routes/register_memo.h).

// The agents answer, written from the database.
std::string agents_json(Database::Connection& db, const std::string& campaign_id) {
  // Each agent's saved station set as JSON text, "[1,2" until closed below.
  std::map<std::string, std::string> stations_of;
  // Ordered by agent then station, so each agent's text in stations_of lists its station numbers
  // in ascending order.
  auto held = db.prepare(
      "SELECT agent_id, station_id FROM assignments WHERE campaign_id = ? "
      "ORDER BY agent_id, station_id");
  held.bind_all({campaign_id});
  while (held.step()) {
    // Builds the open array text: the first station opens it with '[' and each later one adds a
    // ','. For example, stations 4 and 9 give "[4,9", and the ']' is added when the agent is
    // written below.
    std::string& list = stations_of[held.text_at(0)];
    list += list.empty() ? '[' : ',';
    json_text::append_integer(list, held.int_at(1));
  }
  // Stored field roles as the answer writes them (few distinct values).
  std::map<std::string, std::string> roles_text;
  // Parses each distinct stored field_roles text only once and keeps the result in roles_text.
  // Text that fails to parse is written as "[]", and anything else is written as its re-serialized
  // JSON. The returned reference stays valid because std::map does not move existing entries on
  // insert.
  auto roles_of = [&](const std::string& stored) -> const std::string& {
    auto [it, added] = roles_text.try_emplace(stored);
    if (added) {
      // With exceptions turned off, invalid JSON comes back as a discarded value instead of
      // throwing.
      const http::json parsed = http::json::parse(stored, nullptr, false);
      it->second = parsed.is_discarded() ? "[]" : parsed.dump();
    }
    return it->second;
  };
  // Sorting by name and then id gives agents who share a name a stable order between answers.
  auto rows = db.prepare(
      "SELECT id, campaign_id, name, phone, email, status, campaign_role, field_roles, "
      "last_active_at, created_at FROM agents WHERE campaign_id = ? ORDER BY name, id");
  rows.bind_all({campaign_id});
  std::string list;
  int64_t count = 0;
  while (rows.step()) {
    const std::string id = rows.text_at(0);
    // A comma goes before every object except the first, and the same counter later gives the
    // "count" field.
    list += count++ > 0 ? ",{" : "{";
    // Members are appended in name order, from assigned_stations through status, so the fields
    // below must keep this order.
    json_text::append_name(list, "assigned_stations", true);
    // An agent with no assignment rows gets an empty array.
    if (auto found = stations_of.find(id); found != stations_of.end()) {
      list += found->second;
      list += ']';
    } else {
      list += "[]";
    }
    json_text::append_name(list, "campaign_id");
    json_text::append_text(list, rows.text_at(1));
    json_text::append_name(list, "campaign_role");
    json_text::append_text(list, rows.text_at(6));
    json_text::append_name(list, "created_at");
    json_text::append_text(list, rows.text_at(9));
    json_text::append_name(list, "email");
    json_text::append_text(list, rows.text_at(4));
    json_text::append_name(list, "field_roles");
    list += roles_of(rows.text_at(7));
    json_text::append_name(list, "id");
    json_text::append_text(list, id);
    // When last_active_at is NULL, the member is left out of the object entirely rather than
    // written as null.
    if (auto last = rows.optional_text_at(8)) {
      json_text::append_name(list, "last_active_at");
      json_text::append_text(list, *last);
    }
    json_text::append_name(list, "name");
    json_text::append_text(list, rows.text_at(2));
    json_text::append_name(list, "phone");
    json_text::append_text(list, rows.text_at(3));
    json_text::append_name(list, "status");
    json_text::append_text(list, rows.text_at(5));
    list += '}';
  }
  // The answer has the shape {"agents":[...],"count":n}, where n is the number of agent objects
  // written.
  std::string out = "{\"agents\":[";
  out += list;
  out += "],\"count\":";
  json_text::append_integer(out, count);
  out += '}';
  return out;
}

// The assignments answer, written from the database.
std::string assignments_json(Database::Connection& db, const std::string& campaign_id) {
  // The inner joins drop any assignment whose agent, station or ward row cannot be found. Rows
  // come out in station-code order.
  auto rows = db.prepare(R"sql(
      SELECT a.agent_id, ag.name, s.id, s.name, s.code, w.name, s.lat, s.lng
      FROM assignments a
      JOIN agents ag ON ag.id = a.agent_id
      JOIN stations s ON s.id = a.station_id
      JOIN wards w ON w.id = s.ward_id
      WHERE a.campaign_id = ?
      ORDER BY s.code)sql");
  rows.bind_all({campaign_id});
  std::string out = "{\"assignments\":[";
  int64_t count = 0;
  while (rows.step()) {
    out += count++ > 0 ? ",{" : "{";
    json_text::append_name(out, "agent_id", true);
    json_text::append_text(out, rows.text_at(0));
    json_text::append_name(out, "agent_name");
    json_text::append_text(out, rows.text_at(1));
    json_text::append_name(out, "lat");
    // Coordinates are written as real numbers, each member again in name order.
    json_text::append_real(out, rows.real_at(6));
    json_text::append_name(out, "lng");
    json_text::append_real(out, rows.real_at(7));
    json_text::append_name(out, "station_code");
    json_text::append_text(out, rows.text_at(4));
    json_text::append_name(out, "station_id");
    json_text::append_integer(out, rows.int_at(2));
    json_text::append_name(out, "station_name");
    json_text::append_text(out, rows.text_at(3));
    json_text::append_name(out, "ward_name");
    json_text::append_text(out, rows.text_at(5));
    out += '}';
  }
  out += "],\"count\":";
  json_text::append_integer(out, count);
  out += ",\"unassigned_stations\":";
  // The number of unassigned stations comes from the station register and is computed inside the
  // same cached text.
  json_text::append_integer(out, stations::unassigned_count(db, campaign_id));
  out += '}';
  return out;
}

// Answers with the kept text of `endpoint` for the campaign, written again
// only after a change to the database.
void send_kept(const CampaignCall& call, const std::string& endpoint,
               std::string (*write)(Database::Connection&, const std::string&),
               httplib::Response& res) {
  // The writer lambda runs only when no text is kept for the (endpoint, campaign) key. Because the
  // key includes the endpoint, agents and assignments are kept separately for each campaign.
  const auto body = call.service.db.with([&](Database::Connection& db) {
    return call.service.register_memo->answers.get(db,
                                                   RegisterMemo::key(endpoint, call.campaign_id),
                                                   [&] { return write(db, call.campaign_id); });
  });
  res.status = 200;
  res.set_content(*body, "application/json; charset=utf-8");
}

// Both GET handlers below differ only in their key name and the writer they pass.
void list_agents(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  send_kept(call, "agents", agents_json, res);
}

void list_assignments(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  send_kept(call, "assignments", assignments_json, res);
}

// The body's station_ids: an array of station numbers, duplicates dropped.
std::vector<int64_t> station_ids_of(const http::json& body) {
  // The request is refused with 400 when station_ids is missing or is not an array.
  auto it = body.find("station_ids");
  if (it == body.end() || !it->is_array()) {
    throw http::ApiError(400, "\"station_ids\" must be an array of station numbers.",
                         "invalid_request");
  }
  // A std::set both drops duplicates and sorts the values, so [7,3,7] becomes [3,7].
  std::set<int64_t> ids;
  for (const auto& item : *it) {
    // Any element that is not an integer, such as 3.5 or "3", rejects the whole body.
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
  // Path capture 2 is the agent id, and capture 1 is the campaign.
  const std::string agent_id = http::path_param(req, 2);
  // The body is validated before the database is opened, so a malformed body never starts a
  // transaction.
  const std::vector<int64_t> ids = station_ids_of(http::parse_object_body(req));
  call.service.db.with([&](Database::Connection& db) {
    db.transaction([&] {
      auto agent = db.prepare("SELECT name FROM agents WHERE id = ? AND campaign_id = ?");
      agent.bind_all({agent_id, call.campaign_id});
      // An agent that belongs to another campaign is treated the same as a missing one and gets
      // 404.
      if (!agent.step()) throw http::ApiError(404, "Agent not found.", "not_found");

      // The LEFT JOINs still return the station's name and code when the station has no holder; in
      // that case columns 2 and 3 are NULL. The statement is prepared once and rebound for each
      // id.
      auto holder = db.prepare(R"sql(
        SELECT s.name, s.code, a.agent_id, ag.name FROM stations s
        LEFT JOIN assignments a ON a.campaign_id = ? AND a.station_id = s.id
        LEFT JOIN agents ag ON ag.id = a.agent_id
        WHERE s.id = ?)sql");
      for (int64_t id : ids) {
        // Every id is checked before the delete below runs, so any throw leaves the agent's
        // earlier set in place.
        if (!stations::in_scope(db, call.campaign_id, id)) {
          throw http::ApiError(400, "Station " + std::to_string(id) + " is not in this campaign.",
                               "station_not_in_campaign");
        }
        holder.bind_all({call.campaign_id, id});
        holder.step();
        // A station already held by this same agent passes the check, so sending back an unchanged
        // set succeeds.
        if (!holder.is_null(2) && holder.text_at(2) != agent_id) {
          throw http::ApiError(409,
                               holder.text_at(0) + " (" + holder.text_at(1) +
                                   ") is already assigned to " + holder.text_at(3) + ".",
                               "station_taken");
        }
      }
      // The whole set is cleared and then re-inserted, so an empty station_ids removes every
      // assignment of the agent.
      db.prepare("DELETE FROM assignments WHERE campaign_id = ? AND agent_id = ?")
          .run({call.campaign_id, agent_id});
      auto insert =
          db.prepare("INSERT INTO assignments(campaign_id, station_id, agent_id) VALUES (?, ?, ?)");
      for (int64_t id : ids) insert.run({call.campaign_id, id, agent_id});
    });
  });
  // The answer echoes the deduplicated, sorted ids and how many there are.
  http::send_json(res, {{"agent_id", agent_id}, {"station_ids", ids}, {"count", ids.size()}});
}

}  // namespace

// Reading the lists needs campaign.read, and replacing a set needs agents.manage.
void add_agent_routes(Router& router) {
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/agents)", "campaign.read",
                  list_agents);
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/assignments)", "campaign.read",
                  list_assignments);
  router.campaign(Method::Put, R"(/api/tallyvane/campaigns/([^/]+)/agents/([^/]+)/stations)",
                  "agents.manage", replace_agent_stations);
}

}  // namespace tallyvane::routes
