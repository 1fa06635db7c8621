// Seeded campaigns: one for each case the console tells apart (race levels, a
// party slate, closed and archived campaigns, a by-election ten days ahead, a
// campaign without a date, with and without the mobilization module, one that
// needs two-factor sign-in, a county ticket with three races on one ballot
// day), each with its races, ballots and notifications.
#include <optional>
#include <string>
#include <vector>

#include "core/timefmt.h"
#include "seed/catalogue.h"
#include "seed/parts.h"

namespace tallyvane::seed {

namespace {

using storage::Value;

// The fixed date for Date::General. Every other Date except None is either relative to now_ms or a
// fixed past date.
constexpr const char* kGeneralElection = "2027-08-10";
// Days added for Date::TenDaysAhead, counted in Nairobi calendar days by nairobi_date_plus_days.
constexpr int kByElectionDaysAhead = 10;
// Seed of the separate generator for the Kisumu ticket's main ballot.
constexpr uint64_t kTicketBallotSeed = 20270811;

// Area ids of the bundled geography.
constexpr int kNairobi = 47, kKiambu = 22, kMombasa = 1, kNakuru = 32, kKisumu = 42;
// Constituency ids.
constexpr int kKibra = 278, kThikaTown = 114, kNyali = 4, kKisumuCentral = 240;
// A ward id.
constexpr int kKondele = 1200;

// How election_date derives a campaign's date. None stores NULL.
enum class Date { General, Today, Yesterday, TenDaysAhead, None, Past2022, Past2017 };

// One campaigns row plus its main race. name, race_type, candidate_name, status, plan_tier and
// created_at become std::string with no null check, so every entry must set them. The optional
// members store NULL when left unset.
struct CampaignSeed {
  // Must be at least four characters long, since race ids are built from id.substr(4), which
  // throws on anything shorter.
  std::string_view id;
  const char* name;
  const char* race_type;
  const char* candidate_name;
  const char* candidate_party = nullptr;  // null: independent
  const char* status;
  const char* plan_tier;
  Date date;
  bool in_slate;
  std::optional<int> county_id = {}, constituency_id = {}, ward_id = {};
  // Left unset, these store NULL, which is distinct from false (stored as 0).
  std::optional<bool> field_module = {}, tours_enabled = {};
  const char* centre_label = nullptr;
  bool requires_mfa;
  const char* created_at;
};

// A function-local static, built on the first call. Entry order fixes the insert order,
// listing_order, and which draws from the shared rng each ballot in seed_ballot receives.
const std::vector<CampaignSeed>& campaign_seeds() {
  static const std::vector<CampaignSeed> kSeeds = {
      {.id = kPresident,
       .name = "Presidential Parallel Count 2027",
       .race_type = "president",
       .candidate_name = "Amani Mfano",
       .candidate_party = "Harambee Forward",
       .status = "active",
       .plan_tier = "candidate",
       .date = Date::Today,
       .in_slate = false,
       .field_module = true,
       .tours_enabled = true,
       .requires_mfa = false,
       .created_at = "2026-02-01T07:30:00.000Z"},
      {.id = kGovernorNairobi,
       .name = "Nairobi Governor 2027",
       .race_type = "governor",
       .candidate_name = "Zawadi Mfano",
       .candidate_party = "Future Forward",
       .status = "active",
       .plan_tier = "candidate",
       .date = Date::Yesterday,
       .in_slate = false,
       .county_id = kNairobi,
       .field_module = false,
       .tours_enabled = true,
       .centre_label = "polling centre",
       .requires_mfa = false,
       .created_at = "2026-02-03T07:30:00.000Z"},
      {.id = kMpKibraByElection,
       .name = "Kibra MP By-election",
       .race_type = "mp",
       .candidate_name = "Baraka Mfano",
       .candidate_party = "Green Valley Party",
       .status = "active",
       .plan_tier = "candidate",
       .date = Date::TenDaysAhead,
       .in_slate = false,
       .county_id = kNairobi,
       .constituency_id = kKibra,
       .field_module = true,
       .requires_mfa = false,
       .created_at = "2026-10-20T07:30:00.000Z"},
      {.id = kMcaKondele,
       .name = "Kondele Ward MCA",
       .race_type = "mca",
       .candidate_name = "Neema Mfano",
       .status = "active",
       .plan_tier = "candidate",
       .date = Date::None,
       .in_slate = false,
       .county_id = kKisumu,
       .constituency_id = kKisumuCentral,
       .ward_id = kKondele,
       .tours_enabled = false,
       .requires_mfa = false,
       .created_at = "2026-03-15T07:30:00.000Z"},
      {.id = kSlateSenatorKiambu,
       .name = "Kiambu Senator 2027",
       .race_type = "senator",
       .candidate_name = "Jabari Mfano",
       .candidate_party = "Civic Path Alliance",
       .status = "active",
       .plan_tier = "party",
       .date = Date::General,
       .in_slate = true,
       .county_id = kKiambu,
       .field_module = true,
       .tours_enabled = true,
       .requires_mfa = false,
       .created_at = "2026-04-02T07:30:00.000Z"},
      {.id = kSlateWomanRepKiambu,
       .name = "Kiambu Woman Rep 2027",
       .race_type = "woman_rep",
       .candidate_name = "Makena Mfano",
       .candidate_party = "Civic Path Alliance",
       .status = "active",
       .plan_tier = "party",
       .date = Date::General,
       .in_slate = true,
       .county_id = kKiambu,
       .field_module = false,
       .tours_enabled = true,
       .requires_mfa = false,
       .created_at = "2026-04-02T07:40:00.000Z"},
      {.id = kSlateMpThikaTown,
       .name = "Thika Town MP 2027",
       .race_type = "mp",
       .candidate_name = "Otieno Mfano",
       .candidate_party = "Civic Path Alliance",
       .status = "active",
       .plan_tier = "party",
       .date = Date::General,
       .in_slate = true,
       .county_id = kKiambu,
       .constituency_id = kThikaTown,
       .field_module = true,
       .tours_enabled = true,
       .requires_mfa = false,
       .created_at = "2026-04-02T07:50:00.000Z"},
      {.id = kGovernorMombasa2022,
       .name = "Mombasa Governor 2022",
       .race_type = "governor",
       .candidate_name = "Halima Mfano",
       .candidate_party = "Coast United Front",
       .status = "post_election",
       .plan_tier = "candidate",
       .date = Date::Past2022,
       .in_slate = false,
       .county_id = kMombasa,
       .field_module = false,
       .tours_enabled = true,
       .requires_mfa = false,
       .created_at = "2022-03-01T07:30:00.000Z"},
      {.id = kMpNyali2017,
       .name = "Nyali MP 2017",
       .race_type = "mp",
       .candidate_name = "Bakari Mfano",
       .candidate_party = "Coast United Front",
       .status = "archived",
       .plan_tier = "candidate",
       .date = Date::Past2017,
       .in_slate = false,
       .county_id = kMombasa,
       .constituency_id = kNyali,
       .field_module = false,
       .tours_enabled = false,
       .requires_mfa = false,
       .created_at = "2017-02-01T07:30:00.000Z"},
      {.id = kSenatorNakuruMfa,
       .name = "Nakuru Senator 2027",
       .race_type = "senator",
       .candidate_name = "Wanjiku Mfano",
       .candidate_party = "Future Forward",
       .status = "active",
       .plan_tier = "candidate",
       .date = Date::General,
       .in_slate = false,
       .county_id = kNakuru,
       .field_module = true,
       .tours_enabled = true,
       .requires_mfa = true,
       .created_at = "2026-05-05T07:30:00.000Z"},
      // Last in the list, so that the draws of the campaigns above stay as they were.
      {.id = kCountyTicketKisumu,
       .name = "Kisumu County Ticket 2027",
       .race_type = "governor",
       .candidate_name = "Imani Mfano",
       .candidate_party = "Lake Region Alliance",
       .status = "active",
       .plan_tier = "candidate",
       .date = Date::Yesterday,
       .in_slate = false,
       .county_id = kKisumu,
       .field_module = true,
       .tours_enabled = false,
       .requires_mfa = false,
       .created_at = "2026-06-01T07:30:00.000Z"},
  };
  return kSeeds;
}

// Form code, label and jurisdiction for a race type.
struct RaceKind {
  const char* race_type;
  const char* form_code;
  const char* label;
  const char* jurisdiction;
};

constexpr RaceKind kRaceKinds[] = {
    {.race_type = "president",
     .form_code = "34A",
     .label = "President",
     .jurisdiction = "national"},
    {.race_type = "mp", .form_code = "35A", .label = "MP", .jurisdiction = "constituency"},
    {.race_type = "mca", .form_code = "36A", .label = "MCA", .jurisdiction = "ward"},
    {.race_type = "governor", .form_code = "37A", .label = "Governor", .jurisdiction = "county"},
    {.race_type = "senator", .form_code = "38A", .label = "Senator", .jurisdiction = "county"},
    {.race_type = "woman_rep", .form_code = "39A", .label = "Woman Rep", .jurisdiction = "county"},
};

// A linear lookup by race_type. An unknown type gets the president entry, so a "mayor" race would
// be stored with form 34A and jurisdiction national.
const RaceKind& race_kind(std::string_view race_type) {
  for (const RaceKind& kind : kRaceKinds) {
    if (race_type == kind.race_type) return kind;
  }
  return kRaceKinds[0];
}

// The other races a campaign follows on the same ballot day, with the
// ticket's own candidate in each; their ballots are fixed, not drawn.
struct TicketRace {
  std::string_view campaign_id;
  const char* race_type;
  const char* candidate_name;
  const char* candidate_party;
  // Exactly three per race; seed_ticket_ballot reads all three.
  const char* rivals[3];
};

// Only kCountyTicketKisumu has extra races: senator and woman_rep alongside its governor race.
constexpr TicketRace kTicketRaces[] = {
    {kCountyTicketKisumu,
     "senator",
     "Tumaini Mfano",
     "Lake Region Alliance",
     {"Atieno Mfano", "Odongo Mfano", "Wekesa Mfano"}},
    {kCountyTicketKisumu,
     "woman_rep",
     "Faraja Mfano",
     "Lake Region Alliance",
     {"Akinyi Mfano", "Nafula Mfano", "Chepkoech Mfano"}},
};

// Twelve first names. seed_ballot picks a start and takes consecutive names, wrapping around, with
// " Mfano" appended.
constexpr const char* kRivalNames[] = {"Achieng", "Kamau",  "Chebet", "Mutua", "Njeri",   "Omondi",
                                       "Wafula",  "Kerubo", "Ndegwa", "Auma",  "Kiprono", "Nekesa"};
// Six parties. Rival r gets party r mod 6.
constexpr const char* kRivalParties[] = {"People's Unity Movement", "Rift Progress Party",
                                         "Lake Region Alliance",    "National Renewal Party",
                                         "Northern Frontier Congress", "Highlands Democratic Union"};
// Index 0 belongs to the campaign's own candidate and rivals use 1 + r. So at most seven rivals
// fit, and the presidential ballot uses exactly seven.
constexpr const char* kColours[] = {"blue",   "orange", "aqua",  "yellow",
                                    "magenta", "violet", "green", "red"};
// The presidential ballot carries eight names, as on election night.
constexpr int kPresidentialRivals = 7;

// Returns the date text for a Date. None returns an empty string, which seed_campaigns stores as
// NULL. Relative dates are Nairobi calendar days from now_ms, so Yesterday is -1.
std::string election_date(Date date, int64_t now_ms) {
  switch (date) {
    case Date::General:
      return kGeneralElection;
    case Date::Today:
      return nairobi_date_plus_days(now_ms, 0);
    case Date::Yesterday:
      return nairobi_date_plus_days(now_ms, -1);
    case Date::TenDaysAhead:
      return nairobi_date_plus_days(now_ms, kByElectionDaysAhead);
    case Date::Past2022:
      return "2022-08-09";
    case Date::Past2017:
      return "2017-08-08";
    case Date::None:
      break;
  }
  return {};
}

// Bound as int64_t, or NULL when unset.
Value optional_int(std::optional<int> value) {
  return value ? Value(int64_t{*value}) : Value(nullptr);
}

// true stores 1, false stores 0, and unset stores NULL.
Value optional_bool(std::optional<bool> value) {
  return value ? Value(int64_t{*value ? 1 : 0}) : Value(nullptr);
}

Value text_or_null(const char* text) { return text ? Value(std::string(text)) : Value(nullptr); }

// Writes the owner as -c1, then the rivals as -c2 onward, all with source 'owner'. Two numbers are
// drawn from rng for every campaign, the president included, because the president's override
// comes after the draw. Changing the presidential count therefore does not shift later campaigns'
// draws.
void seed_ballot(storage::Database::Connection& db, const CampaignSeed& campaign,
                 const std::string& race_id, Prng& rng) {
  auto insert = db.prepare(
      "INSERT INTO candidates(id, race_id, name, party, color, sort_order, source) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)");
  int rivals = static_cast<int>(rng.between(2, 4));
  if (campaign.id == kPresident) rivals = kPresidentialRivals;
  // The starting index into kRivalNames, wrapped by the modulo below. For example, start 10 with
  // three rivals uses indexes 10, 11 and 0.
  const size_t first_rival = static_cast<size_t>(rng.between(0, std::size(kRivalNames) - 1));
  int64_t order = 1;
  // The owner takes sort order 1 and kColours[0]. Its party is NULL for an independent candidate.
  insert.run({race_id + "-c1", race_id, std::string(campaign.candidate_name),
              text_or_null(campaign.candidate_party), std::string(kColours[0]), order++,
              std::string("owner")});
  for (int r = 0; r < rivals; ++r) {
    std::string name =
        std::string(kRivalNames[(first_rival + r) % std::size(kRivalNames)]) + " Mfano";
    // The last rival of a large ballot has no party and no colour of its own.
    bool independent = r == rivals - 1 && rivals > 2;
    // The -cN suffix and sort_order share order. The first rival is -c2 with sort 2 and the second
    // is -c3 with sort 3. Independent rivals store NULL for both party and colour.
    insert.run({race_id + "-c" + std::to_string(order), race_id, name,
                independent ? Value(nullptr)
                            : Value(std::string(kRivalParties[r % std::size(kRivalParties)])),
                independent ? Value(nullptr) : Value(std::string(kColours[1 + r])), order,
                std::string("owner")});
    ++order;
  }
}

// A fixed ballot with no draws. The owner is -c1 at sort 1, and the three rivals are -c2 to -c4
// with parties 0 to 2 and colours 1 to 3. The source is written into the SQL, so only six values
// are bound.
void seed_ticket_ballot(storage::Database::Connection& db, const TicketRace& race,
                        const std::string& race_id) {
  auto insert = db.prepare(
      "INSERT INTO candidates(id, race_id, name, party, color, sort_order, source) "
      "VALUES (?, ?, ?, ?, ?, ?, 'owner')");
  insert.run({race_id + "-c1", race_id, std::string(race.candidate_name),
              std::string(race.candidate_party), std::string(kColours[0]), int64_t{1}});
  for (int64_t r = 0; r < 3; ++r) {
    insert.run({race_id + "-c" + std::to_string(r + 2), race_id, std::string(race.rivals[r]),
                std::string(kRivalParties[r]), std::string(kColours[1 + r]), r + 2});
  }
}

// body may be null. hours_ago is subtracted from now_ms.
struct NotificationSeed {
  const char* type;
  const char* title;
  const char* body = nullptr;
  int hours_ago;
};

// Five notifications, oldest first. Ids -n1 to -n5 follow this order.
constexpr NotificationSeed kNotifications[] = {
    {.type = "broadcast",
     .title = "Polling agent training on Saturday",
     .body = "All agents meet at the county office at 9:00 for the Form 34A walkthrough.",
     .hours_ago = 70},
    {.type = "task_assignment",
     .title = "New stations assigned",
     .body = "Twelve stations in your area were assigned to agents this morning.",
     .hours_ago = 30},
    {.type = "station_update",
     .title = "Station details corrected",
     .body = "Two station codes were corrected after the register update.",
     .hours_ago = 20},
    {.type = "status_change", .title = "Campaign setup complete", .hours_ago = 8},
    {.type = "alert",
     .title = "Agents without stations",
     .body = "Some agents have no station yet. Review assignments before election day.",
     .hours_ago = 2},
};

// Archived campaigns get no notifications, and every other campaign gets all five.
void seed_notifications(storage::Database::Connection& db, const CampaignSeed& campaign,
                        int64_t now_ms) {
  if (std::string_view(campaign.status) == "archived") return;
  auto insert = db.prepare(
      "INSERT INTO notifications(id, campaign_id, type, title, body, created_ms) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  int n = 0;
  for (const NotificationSeed& note : kNotifications) {
    // For example, hours_ago 70 gives now_ms − 252,000,000 ms (70 × 3600 × 1000). The product is
    // computed in int64_t.
    insert.run({std::string(campaign.id) + "-n" + std::to_string(++n), std::string(campaign.id),
                std::string(note.type), std::string(note.title), text_or_null(note.body),
                now_ms - int64_t{note.hours_ago} * 3600 * 1000});
  }
}

}  // namespace

// Inserts the slate party, then handles each campaign in seed order: its row, main race, ballot,
// any ticket races and notifications. The shared rng advances only inside seed_ballot, so campaign
// order decides each ballot's draws.
void seed_campaigns(storage::Database::Connection& db, int64_t now_ms, Prng& rng) {
  // Written first; slate campaigns name kSlateParty as their party_account_id.
  db.prepare("INSERT INTO parties(id, name) VALUES (?, ?)")
      .run({std::string(kSlateParty), std::string("Civic Path Alliance")});

  auto insert_campaign = db.prepare(
      "INSERT INTO campaigns(id, name, race_type, candidate_name, candidate_party, status, "
      "created_at, plan_tier, election_date, party_account_id, county_id, constituency_id, "
      "ward_id, field_module, tours_enabled, centre_label, requires_mfa, listing_order) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  auto insert_race = db.prepare(
      "INSERT INTO races(id, campaign_id, race_type, form_code, label, jurisdiction_type, "
      "candidate_name, party_name, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");

  int64_t order = 0;
  for (const CampaignSeed& campaign : campaign_seeds()) {
    // Empty for Date::None, which is stored as NULL below.
    std::string date = election_date(campaign.date, now_ms);
    // Values follow the column list. listing_order is the position in campaign_seeds(), counting
    // from 0.
    insert_campaign.run({std::string(campaign.id), std::string(campaign.name),
                         std::string(campaign.race_type), std::string(campaign.candidate_name),
                         text_or_null(campaign.candidate_party), std::string(campaign.status),
                         std::string(campaign.created_at), std::string(campaign.plan_tier),
                         date.empty() ? Value(nullptr) : Value(date),
                         campaign.in_slate ? Value(std::string(kSlateParty)) : Value(nullptr),
                         optional_int(campaign.county_id), optional_int(campaign.constituency_id),
                         optional_int(campaign.ward_id), optional_bool(campaign.field_module),
                         optional_bool(campaign.tours_enabled), text_or_null(campaign.centre_label),
                         int64_t{campaign.requires_mfa ? 1 : 0}, order++});

    const RaceKind& kind = race_kind(campaign.race_type);
    // The main race id is "race-" followed by the campaign id without its first four characters.
    // The main race always has sort_order 1.
    std::string race_id = "race-" + std::string(campaign.id.substr(4));
    insert_race.run({race_id, std::string(campaign.id), std::string(kind.race_type),
                     std::string(kind.form_code), std::string(kind.label),
                     std::string(kind.jurisdiction), std::string(campaign.candidate_name),
                     text_or_null(campaign.candidate_party), int64_t{1}});
    if (campaign.id == kCountyTicketKisumu) {
      // Its own draws, so that the shared sequence stays as it was.
      Prng ticket_rng(kTicketBallotSeed);
      seed_ballot(db, campaign, race_id, ticket_rng);
    } else {
      seed_ballot(db, campaign, race_id, rng);
    }
    // The main race holds sort 1, so ++sort_order gives the ticket races 2 and 3 in kTicketRaces
    // order.
    int64_t sort_order = 1;
    for (const TicketRace& ticket : kTicketRaces) {
      if (ticket.campaign_id != campaign.id) continue;
      const RaceKind& other = race_kind(ticket.race_type);
      // Ticket race ids add the race type to the main race id, e.g. the main id plus "-senator".
      const std::string other_id = "race-" + std::string(campaign.id.substr(4)) + "-" +
                                   std::string(other.race_type);
      insert_race.run({other_id, std::string(campaign.id), std::string(other.race_type),
                       std::string(other.form_code), std::string(other.label),
                       std::string(other.jurisdiction), std::string(ticket.candidate_name),
                       std::string(ticket.candidate_party), ++sort_order});
      seed_ticket_ballot(db, ticket, other_id);
    }
    seed_notifications(db, campaign, now_ms);
  }
}

}  // namespace tallyvane::seed
