// Seeded incidents: the counting campaign's keep arriving from the opening of
// the polls until minutes before seeding, the Nairobi governor's came in on
// voting day, and the closed Mombasa campaign's were all settled. Older
// reports are further along their triage; the newest are still open. Each
// sits a few tens of metres from its station, some carry a drawn photo and
// answers to the campaign's extra questions, and one is written to break a
// careless screen (markup, scripts, a right-to-left override, 10,000
// characters).
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "results/tallies.h"
#include "seed/catalogue.h"
#include "seed/parts.h"

namespace tallyvane::seed {

namespace {

using nlohmann::json;
using storage::Value;

// A fixed seed for the one generator that seed_incidents hands to each plan in turn. Any change to
// a plan's count or to the draws per report shifts the incidents of every campaign seeded after
// it.
constexpr uint64_t kIncidentsSeed = 20270811;
// The units are milliseconds, to match the *_ms windows of the plans and the timestamps of the
// rows.
constexpr int64_t kMinute = 60 * 1000, kHour = 60 * kMinute;
// 2022-08-09 06:00 in Nairobi, when the Mombasa polls opened.
constexpr int64_t kMombasaPollsOpenMs = 1660014000000;

// The severity is drawn between severity_low and severity_high inclusive. "violence" (2, 3) is
// therefore always high or critical, and "other" (0, 1) is never worse than medium.
struct IncidentKind {
  std::string_view type;
  const char* titles[2];
  const char* account;
  int severity_low, severity_high;  // index range into kSeverities
};

// These run from mildest to worst. scene_photo's kMarker colours use the same index, so both
// arrays must stay four long and in the same order.
constexpr std::string_view kSeverities[] = {"low", "medium", "high", "critical"};

// Two types no form lists: the console labels them from their words.
constexpr IncidentKind kKinds[] = {
    {"intimidation",
     {"Voters turned away by a group at the gate", "Agent threatened outside the stream"},
     "A group of young men stood at the gate asking voters whom they would vote for.", 1, 3},
    {"delay",
     {"Polling opened late", "Queue not moving for over an hour"},
     "The presiding officer waited for the second ballot box seal before opening.", 0, 2},
    {"irregularity",
     {"Form signed before the count finished", "Register marked in advance"},
     "Our agent saw the form filled in pencil before the last ballots were counted.", 1, 3},
    {"violence",
     {"Scuffle at the tallying centre", "Stones thrown near the station"},
     "Police separated two groups; nobody was hurt but voting stopped for 20 minutes.", 2, 3},
    {"equipment_failure",
     {"KIEMS kit failed to identify voters", "Kit battery flat"},
     "The identification kit froze; clerks switched to the printed register.", 0, 2},
    {"ballot_issue",
     {"Ballot papers short for the stream", "Wrong constituency ballots delivered"},
     "Ballot books for the next stream were opened to cover the shortfall.", 1, 2},
    {"agent_access",
     {"Agent refused entry to the counting", "Agent asked to leave before tallying"},
     "The presiding officer said only two agents could stay in the room.", 1, 2},
    {"voter_suppression",
     {"Voters told the station had moved", "Transport to the station blocked"},
     "Text messages told voters in the estate that the station had moved.", 1, 3},
    {"bribery",
     {"Cash handed out near the queue", "Voters offered food for their ID numbers"},
     "Two men handed envelopes to people in the queue and wrote down ID numbers.", 1, 3},
    {"other",
     {"Power cut during the count", "Rain flooded the queue area"},
     "Clerks finished the count by torchlight.", 0, 1},
    {"polling_station_relocated",
     {"Station moved to the church hall", "Stream moved without notice"},
     "Voters arrived at the school to find a note on the gate.", 0, 1},
    {"observer_access",
     {"Observers kept outside", "Observer badge not accepted"},
     "The accredited observers waited outside until the count began.", 0, 2},
};

// Each plan spreads its count of reports over the window [from_ms, to_ms]. When closed is set,
// statuses ignore the report's age.
struct CampaignPlan {
  std::string_view campaign_id;
  int count;
  int64_t from_ms, to_ms;  // arrival window
  bool closed;             // every incident settled
};

// A station in the campaign's scope, with the name and phone of its assigned agent. Both are empty
// strings when no agent is assigned.
struct StationPick {
  int64_t id;
  double lat, lng;
  std::string agent_name, agent_phone;
};

// The left joins keep unassigned stations, and coalesce turns their missing agent into empty text.
// Ordering by id keeps the random index picks repeatable between runs.
std::vector<StationPick> stations_with_agents(storage::Database::Connection& db,
                                              std::string_view campaign_id) {
  auto rows = db.prepare(std::string(R"sql(
    SELECT s.id, s.lat, s.lng, coalesce(g.name, ''), coalesce(g.phone, '')
    FROM campaigns c, stations s
    LEFT JOIN assignments a ON a.campaign_id = c.id AND a.station_id = s.id
    LEFT JOIN agents g ON g.id = a.agent_id
    WHERE c.id = ? AND )sql") + results::kStationInScope + " ORDER BY s.id");
  rows.bind_all({std::string(campaign_id)});
  std::vector<StationPick> out;
  while (rows.step()) {
    out.push_back({rows.int_at(0), rows.real_at(1), rows.real_at(2), rows.text_at(3),
                   rows.text_at(4)});
  }
  return out;
}

// Percent-encodes what a data: address may not carry as is.
std::string data_url(std::string_view svg) {
  // Only the five characters below are escaped. The single-quoted attributes written by
  // scene_photo pass through as they are.
  std::string out = "data:image/svg+xml;charset=utf-8,";
  for (char c : svg) {
    switch (c) {
      case '<': out += "%3C"; break;
      case '>': out += "%3E"; break;
      case '#': out += "%23"; break;
      // A literal '%' must be escaped, or a reader would take it as the start of an escape
      // sequence.
      case '%': out += "%25"; break;
      case '"': out += "%22"; break;
      default: out += c;
    }
  }
  return out;
}

// A small drawn scene of the station yard: sky, ground, the classroom block,
// a queue of voters and a marker in the colour of the incident's severity.
std::string scene_photo(Prng& rng, size_t severity) {
  constexpr const char* kMarker[] = {"#64748b", "#d97706", "#dc2626", "#7f1d1d"};
  // One of three sky colours, drawn first so the number of draws per photo stays the same.
  constexpr const char* kSky[] = {"#bfdbfe", "#fde68a", "#c7d2fe"};
  std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='160' height='120' viewBox='0 0 160 120'>";
  svg += std::string("<rect width='160' height='120' fill='") + kSky[rng.between(0, 2)] + "'/>";
  svg += "<rect y='78' width='160' height='42' fill='#a3a380'/>";
  // The building is 84 wide. Its roof runs from left-6 to left+90 with the peak at left+42, and
  // the door at left+36 is centred. With left = 40 the roof ends at 130, inside the 160-wide
  // image.
  const int64_t left = rng.between(12, 40);
  svg += "<rect x='" + std::to_string(left) + "' y='40' width='84' height='40' fill='#e7e5e4'/>";
  svg += "<polygon points='" + std::to_string(left - 6) + ",42 " + std::to_string(left + 42) +
         ",22 " + std::to_string(left + 90) + ",42' fill='#9a3412'/>";
  svg += "<rect x='" + std::to_string(left + 36) + "' y='56' width='12' height='24' fill='#44403c'/>";
  // The queue holds 3 to 8 voters, 9 units apart, starting 54 to the right of the building. With
  // left = 40 and 8 voters, the last head sits at 40+54+63 = 157, just inside the image. Each body
  // starts 2 units left of its head's centre.
  const int64_t queue = rng.between(3, 8);
  for (int64_t i = 0; i < queue; ++i) {
    const std::string x = std::to_string(left + 54 + i * 9);
    svg += "<circle cx='" + x + "' cy='84' r='3' fill='#1c1917'/>";
    svg += "<rect x='" + std::to_string(left + 52 + i * 9) + "' y='87' width='5' height='10' fill='#1e3a8a'/>";
  }
  // The marker sits in the top-right corner, so the severity colour is visible however the scene
  // was drawn.
  svg += std::string("<circle cx='146' cy='14' r='8' fill='") + kMarker[severity] + "'/>";
  svg += "</svg>";
  return data_url(svg);
}

// Only "delay" reports always carry queue_length; every other key appears by chance, so the object
// can come back empty. The number of draws depends on earlier outcomes, which shifts every later
// draw of the shared generator.
json extra_answers(Prng& rng, std::string_view type) {
  json answers = json::object();
  if (type == "delay") answers["queue_length"] = rng.between(20, 400);
  if (rng.chance(0.6)) answers["voters_affected"] = rng.between(5, 600);
  if (rng.chance(0.5)) answers["police_present"] = rng.chance(0.5);
  if (rng.chance(0.4)) {
    answers["reported_to"] = rng.chance(0.5) ? "Presiding officer" : "Constituency returning officer";
  }
  if (rng.chance(0.3)) answers["witnesses"] = json::array({"Party agent", "Observer"});
  if (rng.chance(0.2)) answers["follow-up_notes"] = "";  // left blank on the form
  return answers;
}

// How far along its triage a report is, from its age within the window.
std::string_view status_for(Prng& rng, double age_share, bool closed) {
  // age_share is 1 for the oldest report and 0 for the newest. The newest quarter is 80% open. The
  // oldest 40% are mostly resolved (55%), with the rest split between open, in progress and
  // dismissed. Closed campaigns ignore age: 80% resolved, otherwise dismissed.
  if (closed) return rng.chance(0.8) ? "resolved" : "dismissed";
  // Open campaigns take exactly one uniform draw whatever band the age falls in.
  const double r = rng.uniform(0, 1);
  if (age_share < 0.25) return r < 0.8 ? "open" : "acknowledged";
  if (age_share < 0.6) {
    if (r < 0.35) return "open";
    if (r < 0.6) return "acknowledged";
    return r < 0.85 ? "in_progress" : "resolved";
  }
  if (r < 0.15) return "open";
  if (r < 0.3) return "in_progress";
  return r < 0.85 ? "resolved" : "dismissed";
}

// The optional columns are Values that default to null. Any field left unset is stored as SQL
// NULL, not as empty text.
struct IncidentRow {
  std::string id, title, description, type, severity, status;
  int64_t station_id = 0;
  Value agent_name = nullptr, agent_phone = nullptr, lat = nullptr, lng = nullptr;
  Value photo = nullptr, custom_fields = nullptr;
  int64_t at = 0;
};

// at fills both submitted_ms and updated_ms, so every seeded report looks untouched since it
// arrived.
void insert(storage::Database::Connection& db, std::string_view campaign_id,
            const IncidentRow& row) {
  db.prepare(
        "INSERT INTO incidents(id, campaign_id, title, description, incident_type, severity, "
        "status, station_id, agent_name, agent_phone, gps_lat, gps_lng, photo_url, "
        "custom_fields, submitted_ms, updated_ms) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .run({row.id, std::string(campaign_id), row.title, row.description, row.type, row.severity,
            row.status, row.station_id, row.agent_name, row.agent_phone, row.lat, row.lng,
            row.photo, row.custom_fields, row.at, row.at});
}

void seed_campaign_incidents(storage::Database::Connection& db, const CampaignPlan& plan,
                             Prng& rng) {
  // A campaign with no stations in scope gets no reports and takes no draws.
  const std::vector<StationPick> stations = stations_with_agents(db, plan.campaign_id);
  if (stations.empty()) return;
  // Drops the first four characters of the campaign id. The id must be at least that long, or
  // substr throws std::out_of_range. Report 7 becomes "inc-<rest>-0007".
  const std::string short_id(plan.campaign_id.substr(4));
  for (int n = 1; n <= plan.count; ++n) {
    const IncidentKind& kind = kKinds[rng.between(0, std::size(kKinds) - 1)];
    const StationPick& station = stations[rng.between(0, stations.size() - 1)];
    const auto severity = static_cast<size_t>(rng.between(kind.severity_low, kind.severity_high));
    // Spread evenly over the window with a little jitter, oldest first.
    const int64_t span = plan.to_ms - plan.from_ms;
    // Each report gets its slot plus up to one slot of jitter, capped at to_ms. For the
    // presidency, span is 1077 minutes and the count is 140, so a slot is about 7.7 minutes.
    // Report 140 starts at from + span·139/140 and can be pushed past to_ms before the cap pulls
    // it back.
    const int64_t at = std::min(plan.to_ms, plan.from_ms + span * (n - 1) / plan.count +
                                                rng.between(0, span / plan.count));
    IncidentRow row;
    char id[64];
    std::snprintf(id, sizeof id, "inc-%s-%04d", short_id.c_str(), n);
    row.id = id;
    row.title = kind.titles[rng.between(0, 1)];
    // About 15% of reports have an empty description.
    row.description = rng.chance(0.85) ? kind.account : "";
    row.type = std::string(kind.type);
    row.severity = std::string(kSeverities[severity]);
    // For example, a report at from_ms gets share 1.0 and one at to_ms gets 0.
    row.status = std::string(status_for(rng, 1.0 - double(at - plan.from_ms) / double(span),
                                        plan.closed));
    row.station_id = station.id;
    // Name and phone are copied together and only for assigned stations. Otherwise both stay NULL.
    if (!station.agent_name.empty()) {
      row.agent_name = station.agent_name;
      row.agent_phone = station.agent_phone;
    }
    // Roughly 15% carry no GPS. Latitude and longitude are jittered independently.
    if (rng.chance(0.85)) {
      row.lat = station.lat + rng.uniform(-0.0004, 0.0004);
      row.lng = station.lng + rng.uniform(-0.0004, 0.0004);
    }
    if (rng.chance(0.35)) row.photo = scene_photo(rng, severity);
    const json answers = extra_answers(rng, kind.type);
    // An empty answer set leaves custom_fields NULL rather than storing "{}".
    if (!answers.empty()) row.custom_fields = answers.dump();
    row.at = at;
    insert(db, plan.campaign_id, row);
  }
}

// One report written to break a screen that renders text as markup, trusts
// a photo address or cuts long text.
void seed_hostile_incident(storage::Database::Connection& db, int64_t at) {
  const std::vector<StationPick> stations = stations_with_agents(db, kPresident);
  // Takes the presidential campaign's lowest-id station and places the report at its exact
  // coordinates, with no jitter. No draws are taken, so the generated reports stay as they were.
  const StationPick& station = stations.front();
  std::string description =
      "<script>document.title='owned'</script><img src=x onerror=\"alert(1)\">"
      "\u202Etxt.exe <b>bold?</b> ";
  const std::string end = " END-OF-REPORT";
  while (description.size() + end.size() < 10000) description += "Lorem ipsum dolor sit amet. ";
  // Trims the overshoot, possibly mid-sentence, so the text with " END-OF-REPORT" comes to exactly
  // 10,000 bytes. A screen that cuts long text loses the marker.
  description.resize(10000 - end.size(), '.');
  description += end;
  IncidentRow row;
  // This id falls outside the inc-<campaign>-NNNN pattern of the generated reports, so it cannot
  // collide with them.
  row.id = "inc-president-2027-hostile";
  row.title = "<img src=x onerror=alert(1)><script>alert('title')</script> \u202Eevil";
  row.description = description;
  row.type = "<b>ballot_box_swap</b>";
  row.severity = "critical";
  row.status = "open";
  row.station_id = station.id;
  row.agent_name = std::string("<a href='javascript:alert(1)'>Agent</a>\u202E");
  row.agent_phone = std::string("+254700000000\"><script>alert(2)</script>");
  row.lat = station.lat;
  row.lng = station.lng;
  row.photo = std::string("javascript:alert('photo')");
  row.custom_fields = json{{"<script>key</script>", "<iframe src=\"javascript:alert(3)\">"},
                           {"rtl_note", "\u202Ereversed text"}}
                          .dump();
  row.at = at;
  insert(db, kPresident, row);
}

}  // namespace

// Plans take draws from one generator in the listed order, so reordering or resizing a plan
// changes every later campaign's reports.
void seed_incidents(storage::Database::Connection& db, int64_t now_ms) {
  Prng rng(kIncidentsSeed);
  const CampaignPlan plans[] = {
      // From the opening of the polls (eighteen hours ago) through the count.
      {kPresident, 140, now_ms - 18 * kHour, now_ms - 3 * kMinute, false},
      // Voting day, a day and a half ago, into the night's count.
      {kGovernorNairobi, 40, now_ms - 44 * kHour, now_ms - 14 * kHour, false},
      {kGovernorMombasa2022, 18, kMombasaPollsOpenMs, kMombasaPollsOpenMs + 20 * kHour, true},
  };
  for (const CampaignPlan& plan : plans) seed_campaign_incidents(db, plan, rng);
  // Twenty-five minutes ago falls inside the presidential window, among the newest, still-open
  // reports.
  seed_hostile_incident(db, now_ms - 25 * kMinute);
}

}  // namespace tallyvane::seed
