// Result review as the submissions screen, the review queue and the form
// reviewer drive it: the register of form readings, one reading in full, a
// reviewer's confirm and reject with what they do to the count, the form
// serial's duplicate check, and the hourly arrival of submissions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <thread>
#include <vector>

#include "core/form_photo.h"
#include "core/timefmt.h"
#include "results/form_photo_content.h"
#include "routes/form_photo_routes.h"
#include "seed/catalogue.h"
#include "storage/decision_audit.h"
#include "tests/sse_client.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;
using storage::Database;

// The Kibra by-election is the only campaign these tests submit to. The president, Nairobi and
// Mombasa campaigns are only read as seeded. The reviewer is refused on Mombasa, so it serves as
// the campaign the caller is not a member of.
const std::string kPresident(seed::kPresident);
const std::string kNairobi(seed::kGovernorNairobi);
const std::string kKibra(seed::kMpKibraByElection);
const std::string kMombasa(seed::kGovernorMombasa2022);
// Times are in milliseconds, so kHour is 3,600,000. The volume test floors the clock to a multiple
// of kHour to find the start of the current hour.
constexpr int64_t kMinute = 60000, kHour = 60 * kMinute;

// The query is appended verbatim, so callers supply the leading "?" and percent-encode values
// themselves. With the default empty query, the bare path is used for the unknown-campaign check.
std::string list_path(const std::string& campaign, const std::string& query = {}) {
  return "/api/ocr/campaigns/" + campaign + "/results" + query;
}
std::string result_path(const std::string& id) { return "/api/ocr/results/" + id; }
std::string submissions_path(const std::string& campaign) {
  return "/api/tallyvane/campaigns/" + campaign + "/submissions";
}

class ReviewTest : public AdminSuite {
 protected:
  // The base suite starts the server and signs in admin_ first. These three sessions are then
  // added once for the whole suite and kept behind static pointers, so every test shares them.
  static void SetUpTestSuite() {
    AdminSuite::SetUpTestSuite();
    reviewer_ = new Session(server_->sign_in("reviewer@tallyvane.test"));
    viewer_ = new Session(server_->sign_in("viewer@tallyvane.test"));
    agent_ = new Session(server_->sign_in("agent@tallyvane.test"));
  }
  // The sessions are deleted before the base suite's teardown runs, so they are gone before
  // whatever the base suite releases.
  static void TearDownTestSuite() {
    delete agent_;
    delete viewer_;
    delete reviewer_;
    AdminSuite::TearDownTestSuite();
  }

  // The service context exposes the database behind the routes. Tests read tables directly through
  // it to see exactly what a call changed.
  static routes::ServiceContext& ctx() { return server_->service().context(); }


  // A Kibra station (the by-election has no results yet) with its agent and
  // another agent of the campaign; each call gives a station not used before.
  struct Station {
    int64_t id = 0;
    std::string name, agent, other_agent;
  };
  // The query keeps stations in the Kibra campaign's constituency that have a Kibra assignment,
  // ordered by id. It skips next_station_ rows, so the first call takes offset 0. The correlated
  // subquery picks the lowest-id campaign agent other than the assigned one, which supplies the
  // second reporter for conflict cases. next_station_ is static, so no two tests in the suite
  // share a station.
  static Station kibra_station() {
    return ctx().db.with([&](Database::Connection& db) {
      auto row = db.prepare(R"sql(
        SELECT s.id, s.name, a.agent_id,
               (SELECT id FROM agents WHERE campaign_id = ?1 AND id <> a.agent_id
                ORDER BY id LIMIT 1)
        FROM stations s JOIN campaigns c ON c.id = ?1
        JOIN assignments a ON a.campaign_id = ?1 AND a.station_id = s.id
        WHERE s.constituency_id = c.constituency_id ORDER BY s.id LIMIT 1 OFFSET ?2)sql");
      row.bind_all({kKibra, next_station_++});
      EXPECT_TRUE(row.step()) << "no Kibra station left";
      return Station{row.int_at(0), row.text_at(1), row.text_at(2), row.text_at(3)};
    });
  }
  // Only the campaign's first race by sort_order is read, and its candidates come back in ballot
  // order. names[0] and names[1] are the two figures submit fills in.
  static std::vector<std::string> candidates(const std::string& campaign = kKibra) {
    return ctx().db.with([&](Database::Connection& db) {
      auto rows = db.prepare(
          "SELECT name FROM candidates WHERE race_id = (SELECT id FROM races WHERE "
          "campaign_id = ? ORDER BY sort_order LIMIT 1) ORDER BY sort_order");
      rows.bind_all({campaign});
      std::vector<std::string> names;
      while (rows.step()) names.push_back(rows.text_at(0));
      return names;
    });
  }

  // The OCR id is not in the route's answer. It is looked up in ocr_results by the new submission
  // id.
  struct Sent {
    std::string submission_id, ocr_id;
  };
  // Sends a Kibra form through the submission route one minute after the
  // previous event: the first candidate gets `votes`, the second 100, and 3
  // ballots are rejected.
  static Sent submit(const Station& station, const std::string& agent, int64_t votes,
                     const json& photo_url = "forms/review-test.jpg") {
    // Every call moves the test clock forward, so each submission is stamped strictly later than
    // anything before it. The list's newest-first order and the volume buckets depend on this.
    server_->clock().advance_ms(kMinute);
    const auto names = candidates();
    // client_serial_ makes every client_id unique within the suite. With votes 200 the form reads
    // 200 and 100 with 3 rejected: 300 valid and 303 cast.
    const json entry = {{"client_id", "review-test-" + std::to_string(++client_serial_)},
                        {"agent_id", agent},
                        {"station_id", station.id},
                        {"form_data", {{names[0], votes}, {names[1], 100}, {"rejected", 3}}},
                        {"photo_url", photo_url}};
    // The POST uses the admin's token, while agent_id names the reporting agent. If the answer is
    // not 201, id is empty and so is the looked-up OCR id.
    auto answer = server_->send_json("POST", submissions_path(kKibra), entry, admin_->access_token);
    EXPECT_EQ(answer.status, 201) << answer.text;
    const std::string id = answer.body.value("id", "");
    return {id, text("SELECT id FROM ocr_results WHERE submission_id = ?", {id})};
  }

  static TestServer::Answer confirm(const std::string& ocr_id, const json& body,
                                    const Session& who = *reviewer_) {
    // Advancing the clock before sending gives each decision its own time. A test that reads
    // now_ms right after confirm therefore gets the exact reviewed_at the server stamped.
    server_->clock().advance_ms(kMinute);
    return server_->send_json("PUT", result_path(ocr_id) + "/confirm", body, who.access_token);
  }
  static TestServer::Answer reject(const std::string& ocr_id, const json& body,
                                   const Session& who = *reviewer_) {
    server_->clock().advance_ms(kMinute);
    return server_->send_json("PUT", result_path(ocr_id) + "/reject", body, who.access_token);
  }

  // The Kibra count: the national tally and one station's counted result.
  struct Count {
    json votes;
    int64_t total = 0, reported = 0;
    bool operator==(const Count&) const = default;
  };
  static Count national() {
    return ctx().db.with([&](Database::Connection& db) {
      auto row = db.prepare(
          "SELECT candidate_votes, total_votes, stations_reported FROM tallies "
          "WHERE campaign_id = ? AND level = 'national'");
      row.bind_all({kKibra});
      // Before the by-election's first counted result there is no national row. An empty object
      // and zeros stand in, so deltas still subtract cleanly and votes_of reads 0 for every
      // candidate.
      if (!row.step()) return Count{json::object(), 0, 0};
      return Count{json::parse(row.text_at(0)), row.int_at(1), row.int_at(2)};
    });
  }
  static json counted(const Station& station) {
    const std::string votes =
        text("SELECT candidate_votes FROM station_results WHERE campaign_id = ? AND station_id = ?",
             {kKibra, station.id});
    // An empty text means the station has no station_results row. That becomes a null json, which
    // the reject test checks with is_null.
    return votes.empty() ? json() : json::parse(votes);
  }
  static std::string counted_submission(const Station& station) {
    return text(
        "SELECT submission_id FROM station_results WHERE campaign_id = ? AND station_id = ?",
        {kKibra, station.id});
  }
  static std::string station_status(const Station& station) {
    return text("SELECT status FROM station_result_states WHERE campaign_id = ? AND station_id = ?",
                {kKibra, station.id});
  }
  // A candidate missing from a votes object counts as 0. This lets before/after deltas work when a
  // tally has not yet seen that name.
  static int64_t votes_of(const json& votes, const std::string& name) {
    return votes.value(name, int64_t{0});
  }

  static json read(const std::string& id, const Session& who = *admin_) {
    auto answer = server_->get(result_path(id), who.access_token);
    EXPECT_EQ(answer.status, 200) << answer.text;
    return answer.body;
  }
  static json list(const std::string& campaign, const std::string& query) {
    auto answer = server_->get(list_path(campaign, query), admin_->access_token);
    EXPECT_EQ(answer.status, 200) << query << ": " << answer.text;
    return answer.body;
  }
  // The server builds absolute URLs from this origin. Tests compare download addresses against it
  // and strip it from upload_url to get a path for the raw client.
  static std::string origin() { return "http://127.0.0.1:" + std::to_string(server_->port()); }

  // These statics live for the whole suite and are never reset. Every test sees data left by
  // earlier ones, so checks use fresh stations and before/after deltas rather than absolute
  // counts.
  static inline Session* reviewer_ = nullptr;
  static inline Session* viewer_ = nullptr;
  static inline Session* agent_ = nullptr;
  static inline int64_t next_station_ = 0;
  static inline int client_serial_ = 0;
};

TEST_F(ReviewTest, TheListFiltersSearchesAndPagesNewestFirst) {
  // The limit of 5000 is accepted, but the page is capped at 1,000. "count" is compared with total
  // rather than with the page length, so both report every match.
  const json all = list(kPresident, "?limit=5000");
  const int64_t total = all["total"];
  EXPECT_EQ(all["count"], total);
  ASSERT_GT(total, 1000) << "the president's count is election-night sized";
  ASSERT_EQ(all["results"].size(), 1000u) << "a page holds at most 1,000 records";
  // created_at values are same-format UTC strings, so comparing them as strings gives
  // chronological order. Each adjacent pair must be non-increasing.
  for (size_t i = 1; i < all["results"].size(); ++i) {
    EXPECT_GE(all["results"][i - 1]["created_at"].get<std::string>(),
              all["results"][i]["created_at"].get<std::string>());
  }
  const json& first = all["results"][0];
  for (const char* member :
       {"id", "campaign_id", "station_name", "station_code", "county_name", "ward_name",
        "photo_url", "status", "created_at", "updated_at", "submission_id"}) {
    EXPECT_TRUE(first[member].is_string()) << member;
  }
  EXPECT_TRUE(first["station_id"].is_number_integer());
  EXPECT_GE(first["confidence"].get<double>(), 0.0);
  EXPECT_LE(first["confidence"].get<double>(), 1.0);
  // Each record's roster is the campaign's first race's candidates in ballot order, the same list
  // candidates() reads.
  EXPECT_EQ(first["roster_candidate_names"], json(candidates(kPresident)));
  EXPECT_FALSE(first.contains("extracted_data")) << "the list carries the summary only";

  // Every status filter keeps its own, and together they make up the whole.
  int64_t by_status = 0;
  // Six statuses are checked. Their totals must add up to the unfiltered total, so every record
  // matches exactly one status. The 1,000 limit only caps which records are inspected, not the
  // totals.
  for (const char* status :
       {"pending", "processing", "completed", "manual_review", "confirmed", "failed"}) {
    const json page = list(kPresident, std::string("?limit=1000&status=") + status);
    by_status += page["total"].get<int64_t>();
    for (const json& record : page["results"]) EXPECT_EQ(record["status"], status);
  }
  EXPECT_EQ(by_status, total);
  EXPECT_GT(list(kPresident, "?status=manual_review")["total"].get<int64_t>(), 0);
  EXPECT_GT(list(kPresident, "?status=failed")["total"].get<int64_t>(), 0);

  // Pages follow one another without gaps or repeats.
  const json ten = list(kPresident, "?limit=10")["results"];
  const json second = list(kPresident, "?limit=5&offset=5")["results"];
  ASSERT_EQ(ten.size(), 10u);
  ASSERT_EQ(second.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(second[i]["id"], ten[i + 5]["id"]);

  // The search finds the station's name or code in any case, trimmed.
  const std::string name = first["station_name"], code = first["station_code"];
  std::string shouted = name;
  std::transform(shouted.begin(), shouted.end(), shouted.begin(), ::toupper);
  for (const std::string& search : {"%20" + httplib::detail::encode_query_param(shouted) + "%20",
                                    httplib::detail::encode_query_param(code)}) {
    const json found = list(kPresident, "?limit=1000&search=" + search);
    EXPECT_GT(found["total"].get<int64_t>(), 0) << search;
    bool own = false;
    for (const json& record : found["results"]) own = own || record["id"] == first["id"];
    EXPECT_TRUE(own) << search;
  }
  // Every hit for the code contains it as a substring, so search matches within the code rather
  // than by equality.
  const json by_code =
      list(kPresident, "?limit=1000&search=" + httplib::detail::encode_query_param(code));
  for (const json& record : by_code["results"]) {
    EXPECT_NE(record["station_code"].get<std::string>().find(code), std::string::npos);
  }
  // Search text is a value, never SQL.
  for (const char* hostile : {"%25", "_", "'%20OR%201%3D1%20--", "%22)%20OR%20(1%3D1"}) {
    EXPECT_EQ(list(kPresident, std::string("?search=") + hostile)["total"], 0) << hostile;
  }
  // Blank search and status are no filter.
  EXPECT_EQ(list(kPresident, "?search=%20%20&status=")["total"], total);

  // The bad queries are an unknown status, a zero limit, a non-numeric limit, a negative offset
  // and a fractional offset. Each is refused with the same code.
  for (const char* bad : {"?status=done", "?limit=0", "?limit=ten", "?offset=-1", "?offset=1.5"}) {
    auto answer = server_->get(list_path(kPresident, bad), admin_->access_token);
    EXPECT_EQ(answer.status, 400) << bad;
    EXPECT_EQ(answer.body["code"], "invalid_request") << bad;
  }
  // An unknown campaign answers 404. A real campaign the reviewer is not a member of answers 403.
  EXPECT_EQ(server_->get(list_path("cmp-none"), admin_->access_token).status, 404);
  EXPECT_EQ(server_->get(list_path(kMombasa), reviewer_->access_token).status, 403);
}

TEST_F(ReviewTest, OneRecordInFullWithItsDecisionPhotoAndFigurePlaces) {
  // The seeded Nairobi campaign already has confirmed records, so the first one is read in full.
  const json confirmed = list(kNairobi, "?status=confirmed&limit=1")["results"][0];
  const std::string id = confirmed["id"];
  const json record = read(id);
  EXPECT_EQ(record["id"], id);
  EXPECT_EQ(record["campaign_id"], kNairobi);
  EXPECT_EQ(record["reviewed_by"], "Rehema Mfano") << "the reviewer's display name";
  EXPECT_TRUE(parse_iso(record["reviewed_at"].get<std::string>()).has_value());
  EXPECT_EQ(record["evidence_hash"].get<std::string>().size(), 64u);
  EXPECT_EQ(record["roster_candidate_names"], json(candidates(kNairobi)));
  ASSERT_TRUE(record["extracted_data"].is_object());
  EXPECT_TRUE(record["extracted_data"]["candidate_votes"].is_array());
  EXPECT_TRUE(record["final_data"].is_object());
  EXPECT_TRUE(record["validation_errors"].is_null() || record["validation_errors"].is_array());

  // The seeded photo reference names no stored image: the console loads the
  // form as the service renders it, with the places of its figures.
  EXPECT_EQ(record["photo_download_url"], origin() + routes::form_photo_path(ctx(), id));
  // The expected places come from rendering the same stored content with the core region
  // functions. Each label and box must match in order.
  json places = json::array();
  for (const core::FormRegion& region :
       core::form_photo_regions(results::form_photo_content(ctx().db, id))) {
    places.push_back({{"label", region.label},
                      {"x", region.x},
                      {"y", region.y},
                      {"w", region.w},
                      {"h", region.h}});
  }
  EXPECT_EQ(record["form_regions"], places);

  // An undecided record leaves the decision members out entirely rather than sending them as null.
  const json undecided = read(list(kNairobi, "?status=manual_review&limit=1")["results"][0]["id"]);
  EXPECT_FALSE(undecided.contains("reviewed_by"));
  EXPECT_FALSE(undecided.contains("final_data"));
  EXPECT_FALSE(undecided.contains("evidence_hash"));

  auto unknown = server_->get(result_path("ocr-none"), admin_->access_token);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body["code"], "not_found");
  // A record of a campaign the caller is not in is not theirs to read.
  const std::string mombasa = list(kMombasa, "?limit=1")["results"][0]["id"];
  auto outsider = server_->get(result_path(mombasa), reviewer_->access_token);
  EXPECT_EQ(outsider.status, 403);
  EXPECT_EQ(outsider.body["code"], "not_a_member");
}

TEST_F(ReviewTest, AnUploadedPhotoIsLoadedFromItsPublicAddressAndAMissingOneIsNotInvented) {
  const std::string uploads = "/api/tallyvane/campaigns/" + kKibra + "/uploads";
  auto presigned = server_->send_json("POST", uploads + "/presign",
                                      {{"filename", "form.jpg"}, {"content_type", "image/jpeg"}},
                                      admin_->access_token);
  ASSERT_EQ(presigned.status, 200) << presigned.text;
  const std::string public_url = presigned.body["public_url"];
  // upload_url is absolute on this server. Cutting off the origin leaves the path the raw client
  // can PUT the 2,000-byte body to.
  const std::string put_path =
      presigned.body["upload_url"].get<std::string>().substr(origin().size());
  ASSERT_EQ(server_->client().Put(put_path, std::string(2000, 'j'), "image/jpeg")->status, 200);

  // Three unused stations make each submission its station's first report.
  const Station by_address = kibra_station(), by_key = kibra_station(), none = kibra_station();
  const json sent_by_address = read(submit(by_address, by_address.agent, 200, public_url).ocr_id);
  EXPECT_EQ(sent_by_address["photo_url"], public_url);
  EXPECT_EQ(sent_by_address["photo_download_url"], public_url);
  EXPECT_EQ(sent_by_address["form_regions"], json::array()) << "no places on a real photo";
  // Passing the object key instead of the address still resolves to the same public URL.
  const json sent_by_key =
      read(submit(by_key, by_key.agent, 200, presigned.body["object_key"]).ocr_id);
  EXPECT_EQ(sent_by_key["photo_download_url"], public_url);

  // A null photo_url is stored as an empty string with no download address, and such a record goes
  // to manual review.
  const json no_photo = read(submit(none, none.agent, 200, nullptr).ocr_id);
  EXPECT_EQ(no_photo["photo_url"], "");
  EXPECT_FALSE(no_photo.contains("photo_download_url"));
  EXPECT_EQ(no_photo["status"], "manual_review");
}

TEST_F(ReviewTest, ConfirmingMovesTheCountByTheCorrectionOnceAndIsAudited) {
  const auto names = candidates();
  const Station station = kibra_station();
  const Sent sent = submit(station, station.agent, 200);
  const Count before = national();
  // A station's first report counts as soon as it is submitted, before any review.
  ASSERT_EQ(counted_submission(station), sent.submission_id);

  // Read-only members and agents may not decide.
  const json president_form = list(kPresident, "?status=manual_review&limit=1")["results"][0];
  for (const Session* refused : {viewer_, agent_}) {
    auto answer = confirm(president_form["id"], json::object(), *refused);
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.body["code"], "missing_capability");
  }

  // The access token goes in the query string. The snapshot sent on opening is consumed first, so
  // the next event can only come from the decision.
  SseClient stream(server_->port(), "/api/tallyvane/campaigns/" + kKibra +
                                        "/dashboard/stream?access_token=" + admin_->access_token);
  ASSERT_EQ(stream.status(), 200);
  ASSERT_TRUE(stream.next_event().has_value());  // the snapshot on opening

  // The counted figures were 200 and 100 with 3 rejected, 303 cast. The corrections 230 and 90
  // with 3 rejected give 323. The tally should move by +30, −10 and +20. Reported stations stay
  // the same because this station already reported.
  const json corrections = {{"station_name", station.name},
                            {"candidate_votes",
                             {{{"candidate_name", names[0]}, {"votes", 230}},
                              {{"candidate_name", names[1]}, {"votes", 90}}}},
                            {"valid_votes", 320},
                            {"rejected_ballots", 3},
                            {"total_votes_cast", 323}};
  auto done = confirm(sent.ocr_id, {{"corrections", corrections}});
  // Nothing advances the clock between the confirm call and this read, so it is the time the
  // decision was stamped.
  const int64_t decided_at = server_->clock().now_ms();
  ASSERT_EQ(done.status, 200) << done.text;
  EXPECT_EQ(done.body["status"], "confirmed");
  EXPECT_EQ(done.body["reviewed_by"], "Rehema Mfano");
  EXPECT_EQ(done.body["reviewed_at"], iso_utc(decided_at));
  EXPECT_EQ(done.body["final_data"]["candidate_votes"][0]["votes"], 230);
  EXPECT_EQ(done.body["final_data"]["valid_votes"], 320);
  const std::string hash = done.body["evidence_hash"];
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_TRUE(stream.next_event().has_value()) << "open consoles hear of the decision";

  // The counted result is the confirmed figures; the tallies moved by the difference.
  EXPECT_EQ(counted(station), (json{{names[0], 230}, {names[1], 90}, {"rejected_ballots", 3}}));
  const Count after = national();
  EXPECT_EQ(votes_of(after.votes, names[0]) - votes_of(before.votes, names[0]), 30);
  EXPECT_EQ(votes_of(after.votes, names[1]) - votes_of(before.votes, names[1]), -10);
  EXPECT_EQ(after.total - before.total, 20);
  EXPECT_EQ(after.reported, before.reported);
  EXPECT_EQ(station_status(station), "verified");

  // Decided once: a second confirm or a reject changes nothing.
  for (auto again : {confirm(sent.ocr_id, json::object()),
                     reject(sent.ocr_id, {{"reason", "changed my mind"}})}) {
    EXPECT_EQ(again.status, 409) << again.text;
    EXPECT_EQ(again.body["code"], "already_reviewed");
  }
  EXPECT_EQ(national(), after);
  EXPECT_EQ(read(sent.ocr_id)["evidence_hash"], hash);

  // Exactly one audit entry exists. Its before-state is not confirmed, and its after-state holds
  // the confirmed figures and the same hash the answer carried.
  const auto decisions = ctx().db.with([&](Database::Connection& db) {
    return storage::decisions_for(db, "ocr_result", sent.ocr_id);
  });
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].action, "confirmed");
  EXPECT_EQ(decisions[0].actor_id, "usr-reviewer");
  EXPECT_EQ(decisions[0].created_ms, decided_at);
  EXPECT_NE(decisions[0].before.at("status"), "confirmed");
  EXPECT_EQ(decisions[0].after.at("figures"), done.body["final_data"]);
  EXPECT_EQ(decisions[0].after.at("evidence_hash"), hash);
}

TEST_F(ReviewTest, ConfirmingAsReadAndByCandidateIdentifierAndWithoutAnyCountedResult) {
  const auto names = candidates();
  // As read: the final figures are the extracted ones.
  const Station plain = kibra_station();
  const Sent as_read = submit(plain, plain.agent, 210);
  // An empty body confirms the record as read, so the final figures copy the extracted ones.
  auto confirmed = confirm(as_read.ocr_id, json::object());
  ASSERT_EQ(confirmed.status, 200) << confirmed.text;
  EXPECT_EQ(confirmed.body["final_data"], confirmed.body["extracted_data"]);

  // A candidate named by its identifier, as form data does.
  const std::string first_id = text(
      "SELECT id FROM candidates WHERE race_id = (SELECT race_id FROM submissions WHERE id = ?) "
      "AND name = ?",
      {as_read.submission_id, names[0]});
  const Station by_id = kibra_station();
  const Sent keyed = submit(by_id, by_id.agent, 150);
  // The correction is a flat object keyed by candidate id. Only the first candidate changes, from
  // 150 to 155.
  auto corrected = confirm(keyed.ocr_id, {{"corrections", {{first_id, 155}}}});
  ASSERT_EQ(corrected.status, 200) << corrected.text;
  EXPECT_EQ(votes_of(counted(by_id), names[0]), 155);

  // The second report of a station (an open conflict) does not count: its
  // confirmation leaves the station's counted result and the tallies alone.
  const Station disputed = kibra_station();
  const Sent first = submit(disputed, disputed.agent, 200);
  const Sent second = submit(disputed, disputed.other_agent, 180);
  const Count before = national();
  // The second report, read as 180, is confirmed at 185. The station still counts the first
  // report's 200, and the national tally is unchanged.
  auto other = confirm(second.ocr_id, {{"corrections",
                                        {{"candidate_votes",
                                          {{{"candidate_name", names[0]}, {"votes", 185}},
                                           {{"candidate_name", names[1]}, {"votes", 100}}}}}}});
  ASSERT_EQ(other.status, 200) << other.text;
  EXPECT_EQ(counted_submission(disputed), first.submission_id);
  EXPECT_EQ(votes_of(counted(disputed), names[0]), 200);
  EXPECT_EQ(national(), before);
}

TEST_F(ReviewTest, CorrectionsTakeOnlyTheRacesCandidatesAndWholeFigures) {
  const auto names = candidates();
  const Station station = kibra_station();
  const Sent sent = submit(station, station.agent, 200);
  const Count before = national();
  // Each body is refused: an unknown candidate in either shape, an unknown figure, negative,
  // fractional, textual or over-100,000 counts, a missing or empty name, a repeated candidate, an
  // extra member, and wrong-typed values or containers.
  const json bad[] = {
      {{"corrections",
        {{"candidate_votes", {{{"candidate_name", "Nobody Known"}, {"votes", 3}}}}}}},
      {{"corrections", {{"Nobody Known", 5}}}},
      {{"corrections", {{"turnout", 5}}}},
      {{"corrections", {{"valid_votes", -1}}}},
      {{"corrections", {{"valid_votes", 1.5}}}},
      {{"corrections", {{"valid_votes", "300"}}}},
      {{"corrections", {{"valid_votes", 100001}}}},
      {{"corrections", {{names[0], -4}}}},
      {{"corrections", {{"candidate_votes", {{{"candidate_name", names[0]}, {"votes", -5}}}}}}},
      {{"corrections", {{"candidate_votes", {{{"candidate_name", names[0]}, {"votes", 2.5}}}}}}},
      {{"corrections", {{"candidate_votes", {{{"candidate_name", names[0]}}}}}}},
      {{"corrections", {{"candidate_votes", {{{"candidate_name", ""}, {"votes", 1}}}}}}},
      {{"corrections",
        {{"candidate_votes",
          {{{"candidate_name", names[0]}, {"votes", 1}},
           {{"candidate_name", names[0]}, {"votes", 2}}}}}}},
      {{"corrections",
        {{"candidate_votes", {{{"candidate_name", names[0]}, {"votes", 1}, {"colour", "red"}}}}}}},
      {{"corrections", {{"candidate_votes", "all of them"}}}},
      {{"corrections", {{"station_name", 7}}}},
      {{"corrections", json::array({1})}},
      {{"corrections", "none"}},
  };
  for (const json& body : bad) {
    auto answer = confirm(sent.ocr_id, body);
    EXPECT_EQ(answer.status, 400) << body.dump();
    EXPECT_EQ(answer.body["code"], "invalid_corrections") << body.dump();
    EXPECT_TRUE(answer.body["error"].is_string()) << body.dump();
  }
  // bad[0] is sent once more to read its message, which must quote the refused name.
  EXPECT_NE(confirm(sent.ocr_id, bad[0]).body["error"].get<std::string>().find("Nobody Known"),
            std::string::npos)
      << "the refusal names what it refused";
  // None of the refusals confirmed the record or moved the tally.
  EXPECT_NE(read(sent.ocr_id)["status"], "confirmed");
  EXPECT_EQ(national(), before);

  // A name in another letter case is the ballot's candidate.
  std::string lowered = names[1];
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
  auto accepted = confirm(sent.ocr_id, {{"corrections", {{lowered, 101}}}});
  ASSERT_EQ(accepted.status, 200) << accepted.text;
  EXPECT_EQ(votes_of(counted(station), names[1]), 101);
}

TEST_F(ReviewTest, TwoReviewersPressingAtOnceDecideOnce) {
  const auto names = candidates();
  const Station station = kibra_station();
  const Sent sent = submit(station, station.agent, 200);
  const Count before = national();
  const Session admin = *admin_;
  // Six threads spin on the atomic flag, so their requests start as close together as possible.
  // Even threads use the reviewer and odd ones a local copy of the admin session.
  constexpr int kReviewers = 6;
  std::vector<TestServer::Answer> answers(kReviewers);
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (int i = 0; i < kReviewers; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      const Session& who = i % 2 == 0 ? *reviewer_ : admin;
      // send_json is called directly rather than through confirm, so no thread advances the clock.
      // Each thread proposes a different figure, 300 + i, so the figure that lands identifies the
      // winner.
      answers[i] = server_->send_json("PUT", result_path(sent.ocr_id) + "/confirm",
                                      {{"corrections", {{names[0], 300 + i}}}}, who.access_token);
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();

  // Exactly one confirm succeeds and every other answer is 409. The counted figure, the national
  // delta (winner minus the original 200) and the single audit entry must all agree with the
  // winner.
  int winners = 0;
  int64_t winning_votes = 0;
  for (const auto& answer : answers) {
    if (answer.status == 200) {
      ++winners;
      winning_votes = answer.body["final_data"]["candidate_votes"][0]["votes"];
    } else {
      EXPECT_EQ(answer.status, 409) << answer.text;
    }
  }
  ASSERT_EQ(winners, 1);
  EXPECT_EQ(votes_of(counted(station), names[0]), winning_votes);
  EXPECT_EQ(votes_of(national().votes, names[0]) - votes_of(before.votes, names[0]),
            winning_votes - 200);
  EXPECT_EQ(ctx().db.with([&](Database::Connection& db) {
    return storage::decisions_for(db, "ocr_result", sent.ocr_id).size();
  }),
            1u);
}

TEST_F(ReviewTest, RejectingTakesTheCountedFormOutOfTheCountAndKeepsTheReason) {
  const auto names = candidates();
  const Station station = kibra_station();
  const Sent sent = submit(station, station.agent, 240);
  const Count before = national();

  // The refused reasons are: missing, blank after trimming, not a string, and 501 characters long.
  for (const json& body : {json::object(), json{{"reason", "   "}}, json{{"reason", 12}},
                           json{{"reason", std::string(501, 'x')}}}) {
    auto answer = reject(sent.ocr_id, body);
    EXPECT_EQ(answer.status, 400) << body.dump().substr(0, 40);
  }
  // The viewer is refused on membership before the reason is judged. The tally is checked
  // afterwards to show that none of the refusals changed it.
  EXPECT_EQ(reject(sent.ocr_id, {{"reason", "blurry"}}, *viewer_).status, 403)
      << "the viewer is not in the by-election";
  EXPECT_EQ(national(), before);

  // The stored reason is trimmed of its surrounding spaces. A rejected record ends as failed with
  // no final figures.
  auto rejected = reject(sent.ocr_id, {{"reason", "  Torn across the totals  "}});
  ASSERT_EQ(rejected.status, 200) << rejected.text;
  EXPECT_EQ(rejected.body["status"], "failed");
  EXPECT_EQ(rejected.body["rejection_reason"], "Torn across the totals");
  EXPECT_EQ(rejected.body["reviewed_by"], "Rehema Mfano");
  EXPECT_EQ(rejected.body["evidence_hash"].get<std::string>().size(), 64u);
  EXPECT_FALSE(rejected.body.contains("final_data"));

  // The station no longer counts these figures and needs a supervisor.
  EXPECT_TRUE(counted(station).is_null());
  // The form read 240 and 100 with 3 rejected, 343 cast. All of it leaves the tally, and one
  // reporting station is removed.
  const Count after = national();
  EXPECT_EQ(votes_of(before.votes, names[0]) - votes_of(after.votes, names[0]), 240);
  EXPECT_EQ(votes_of(before.votes, names[1]) - votes_of(after.votes, names[1]), 100);
  EXPECT_EQ(before.total - after.total, 343);
  EXPECT_EQ(before.reported - after.reported, 1);
  EXPECT_EQ(station_status(station), "supervisor_required");

  // After a rejection, a second reject or a confirm each answers 409. The tally stays as it was
  // after the rejection.
  for (auto again :
       {reject(sent.ocr_id, {{"reason", "again"}}), confirm(sent.ocr_id, json::object())}) {
    EXPECT_EQ(again.status, 409) << again.text;
  }
  EXPECT_EQ(national(), after);

  const auto decisions = ctx().db.with([&](Database::Connection& db) {
    return storage::decisions_for(db, "ocr_result", sent.ocr_id);
  });
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].action, "rejected");
  EXPECT_EQ(decisions[0].after.at("reason"), "Torn across the totals");
  // The audit's before-state keeps the figures that were counted when the form was rejected.
  EXPECT_EQ(decisions[0].before.at("counted_votes").at(names[0]), 240);

  // Rejecting a report that does not count leaves the count alone.
  const Station disputed = kibra_station();
  const Sent first = submit(disputed, disputed.agent, 200);
  const Sent second = submit(disputed, disputed.other_agent, 150);
  const Count settled = national();
  ASSERT_EQ(reject(second.ocr_id, {{"reason", "Another station's form"}}).status, 200);
  EXPECT_EQ(counted_submission(disputed), first.submission_id);
  EXPECT_EQ(national(), settled);
}

TEST_F(ReviewTest, TheSameFormSerialOnTwoStationsIsADuplicateWithOneAlert) {
  const std::string serial_path = submissions_path(kKibra) + "/";
  // Saves default to the reviewer's session and post to a submission's form-serial route under the
  // Kibra campaign.
  auto save = [&](const std::string& submission, const json& body,
                  const Session& who = *reviewer_) {
    return server_->send_json("POST", serial_path + submission + "/form-serial", body,
                              who.access_token);
  };
  const Station first = kibra_station(), second = kibra_station();
  const Sent a = submit(first, first.agent, 200);
  const Sent a_again = submit(first, first.agent, 200);  // the same form sent twice
  const Sent b = submit(second, second.agent, 180);
  auto alerts = [&] {
    return number(
        "SELECT count(*) FROM anomaly_alerts WHERE campaign_id = ? AND "
        "alert_type = 'duplicate_form_serial'",
        {kKibra});
  };
  const int64_t alerts_before = alerts();

  // Surrounding spaces are trimmed before storing. The first use of a serial is not a duplicate.
  auto fresh = save(a.submission_id, {{"form_serial", "  AB-0421887 "}});
  ASSERT_EQ(fresh.status, 200) << fresh.text;
  EXPECT_EQ(fresh.body, (json{{"duplicate", false}}));
  EXPECT_EQ(text("SELECT form_serial FROM form_serials WHERE submission_id = ?", {a.submission_id}),
            "AB-0421887");
  // Another copy from the same station is no duplicate.
  EXPECT_EQ(save(a_again.submission_id, {{"form_serial", "ab-0421887"}}).body["duplicate"], false);

  // The same serial on a different station is a duplicate. The answer names the station that used
  // it first and raises one alert.
  auto duplicate = save(b.submission_id, {{"form_serial", "ab-0421887"}});
  ASSERT_EQ(duplicate.status, 200) << duplicate.text;
  EXPECT_EQ(duplicate.body, (json{{"duplicate", true}, {"conflicting_station_id", first.id}}));
  ASSERT_EQ(alerts(), alerts_before + 1);
  const std::string description = text(
      "SELECT description FROM anomaly_alerts WHERE campaign_id = ? AND "
      "alert_type = 'duplicate_form_serial' AND submission_id = ?",
      {kKibra, b.submission_id});
  // The alert's description names both stations.
  EXPECT_NE(description.find(first.name), std::string::npos) << description;
  EXPECT_NE(description.find(second.name), std::string::npos) << description;
  // Saving it again answers the same and raises nothing new.
  EXPECT_EQ(save(b.submission_id, {{"form_serial", "AB-0421887"}}).body["duplicate"], true);
  EXPECT_EQ(alerts(), alerts_before + 1);
  // A corrected serial replaces the earlier one.
  EXPECT_EQ(save(b.submission_id, {{"form_serial", "AB-0421888"}}).body,
            (json{{"duplicate", false}}));

  // The refused serials are: missing, blank after trimming, not a string, 65 characters long, and
  // containing a newline.
  for (const json& body :
       {json::object(), json{{"form_serial", "   "}}, json{{"form_serial", 42}},
        json{{"form_serial", std::string(65, '7')}}, json{{"form_serial", "04\n21"}}}) {
    EXPECT_EQ(save(a.submission_id, body).status, 400) << body.dump();
  }
  // A submission is found only within the campaign in the path, so one from another campaign
  // answers 404 here. The viewer, a member of that campaign, is still refused with 403.
  EXPECT_EQ(save("sub-none", {{"form_serial", "1"}}).status, 404);
  const std::string president_submission =
      list(kPresident, "?limit=1")["results"][0]["submission_id"];
  EXPECT_EQ(save(president_submission, {{"form_serial", "1"}}).status, 404)
      << "a submission of another campaign is not found through this one";
  auto viewer = server_->send_json(
      "POST", submissions_path(kPresident) + "/" + president_submission + "/form-serial",
      {{"form_serial", "1"}}, viewer_->access_token);
  EXPECT_EQ(viewer.status, 403);
  // The refused saves left the first submission's stored serial unchanged.
  EXPECT_EQ(text("SELECT form_serial FROM form_serials WHERE submission_id = ?", {a.submission_id}),
            "AB-0421887");
}

TEST_F(ReviewTest, VolumeCountsEveryHourOfTheLastTwoDays) {
  auto volume = [&](const std::string& campaign, const Session& who) {
    auto answer = server_->get(submissions_path(campaign) + "/volume", who.access_token);
    EXPECT_EQ(answer.status, 200) << answer.text;
    return answer.body["hours"];
  };
  const int64_t now = server_->clock().now_ms();
  // now is floored to the hour. For example, 3 h 20 min becomes 3 h.
  const int64_t this_hour = now - now % kHour;
  const json hours = volume(kNairobi, *viewer_);
  ASSERT_EQ(hours.size(), 48u);
  int64_t sum = 0;
  for (size_t i = 0; i < hours.size(); ++i) {
    // Buckets run oldest first. Index i starts (47 − i) hours before the current hour, so the last
    // index is the current hour.
    EXPECT_EQ(hours[i]["hour"], iso_utc(this_hour - static_cast<int64_t>(47 - i) * kHour)) << i;
    sum += hours[i]["count"].get<int64_t>();
  }
  // The buckets together cover from the start of the oldest hour to now. Their counts must add up
  // to the submissions stamped in that span.
  EXPECT_EQ(sum, number("SELECT count(*) FROM submissions WHERE campaign_id = ? AND "
                        "submitted_ms >= ? AND submitted_ms <= ?",
                        {kNairobi, this_hour - 47 * kHour, now}));
  EXPECT_GT(sum, 0);
  // Nairobi voted the day before: its latest hours are empty, and listed.
  EXPECT_EQ(hours[47]["count"], 0);

  // The Kibra totals are taken before and after one new submission. submit advances the clock by a
  // minute, so the last bucket is checked against the clock as read after it.
  const json kibra_before = volume(kKibra, *admin_);
  const Station station = kibra_station();
  submit(station, station.agent, 100);
  const json kibra_after = volume(kKibra, *admin_);
  ASSERT_EQ(kibra_after.size(), 48u);
  EXPECT_EQ(kibra_after[47]["hour"],
            iso_utc(server_->clock().now_ms() - server_->clock().now_ms() % kHour));
  int64_t before_sum = 0, after_sum = 0;
  for (const json& hour : kibra_before) before_sum += hour["count"].get<int64_t>();
  for (const json& hour : kibra_after) after_sum += hour["count"].get<int64_t>();
  EXPECT_EQ(after_sum, before_sum + 1);

  // The viewer is not a member of the by-election, so reading its volume is refused.
  EXPECT_EQ(server_->get(submissions_path(kKibra) + "/volume", viewer_->access_token).status, 403);
}

}  // namespace
}  // namespace tallyvane::testing
