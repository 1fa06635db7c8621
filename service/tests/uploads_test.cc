// Photo uploads as the console drives them: presigned PUT on the service
// itself, resumable chunked uploads, and the stored photo at its public address.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "http/faults.h"
#include "seed/catalogue.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

// Every test in this suite shares one server and two signed-in accounts, so uploads made by one
// test stay in the database for the next.
class UploadsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    agent_ = new Session(server_->sign_in("admin@tallyvane.test"));
    viewer_ = new Session(server_->sign_in("viewer@tallyvane.test"));
  }
  static void TearDownTestSuite() {
    delete viewer_;
    delete agent_;
    delete server_;
  }

  static std::string base() {
    return "/api/tallyvane/campaigns/" + std::string(seed::kPresident) + "/uploads";
  }
  static httplib::Headers bearer(const Session& session) {
    return {{"Authorization", "Bearer " + session.access_token}};
  }
  // The default argument is evaluated at each call, so agent_ must already be set by
  // SetUpTestSuite.
  static httplib::Result post(const std::string& path, const json& body,
                              const Session& session = *agent_) {
    return server_->client().Post(path, bearer(session), body.dump(), "application/json");
  }
  // The path part of an address the service handed out.
  static std::string path_of(const std::string& url) {
    // The service hands out absolute addresses on its own loopback port; the prefix is stripped
    // because the client takes paths only.
    const std::string prefix = "http://127.0.0.1:" + std::to_string(server_->port());
    EXPECT_EQ(url.rfind(prefix, 0), 0u) << url;
    return url.substr(prefix.size());
  }
  // Opens a resumable session for station 1 as agent_ and fails the test unless it answers 201;
  // json::parse throws if the body is not JSON.
  static json init(int64_t total, int64_t chunk, const std::string& campaign_base = base()) {
    auto res = post(campaign_base + "/resumable/init",
                    {{"filename", "f.jpg"},
                     {"content_type", "image/jpeg"},
                     {"station_id", 1},
                     {"total_size", total},
                     {"chunk_size", chunk}});
    EXPECT_EQ(res->status, 201) << res->body;
    return json::parse(res->body);
  }
  // Always sends as agent_ and returns only the status code.
  static int put_chunk(const json& session, int index, const std::string& bytes) {
    httplib::Headers headers = bearer(*agent_);
    headers.emplace("X-Upload-Chunk-Type", "image/jpeg");
    auto res = server_->client().Put(base() + "/resumable/" + session["session_id"].get<std::string>() +
                                         "/chunks/" + std::to_string(index),
                                     headers, bytes, "application/octet-stream");
    return res->status;
  }

  static TestServer* server_;
  static Session* agent_;
  static Session* viewer_;
};

TestServer* UploadsTest::server_ = nullptr;
Session* UploadsTest::agent_ = nullptr;
Session* UploadsTest::viewer_ = nullptr;

TEST_F(UploadsTest, PresignedPutStoresThePhotoOnceAndServesItAtItsPublicAddress) {
  // Presigns a target for station 12 with a declared size of half a megabyte.
  auto res = post(base() + "/presign", {{"filename", "form.jpg"},
                                        {"content_type", "image/jpeg"},
                                        {"station_id", 12},
                                        {"file_size_mb", 0.5}});
  ASSERT_EQ(res->status, 200) << res->body;
  json target = json::parse(res->body);
  const std::string key = target["object_key"];
  // The object key starts with the campaign id and the station number.
  EXPECT_EQ(key.rfind(std::string(seed::kPresident) + "/12/", 0), 0u);

  const std::string photo(300000, 'x');
  auto client = server_->client();
  const std::string put_path = path_of(target["upload_url"]);
  // A mismatched content type is refused without storing, since the next PUT still succeeds.
  auto wrong_type = client.Put(put_path, photo, "image/png");
  EXPECT_EQ(wrong_type->status, 400);
  auto stored = client.Put(put_path, {{"x-upsert", "false"}}, photo, "image/jpeg");
  EXPECT_EQ(stored->status, 200) << stored->body;
  // A second PUT to the same target answers 409, so the photo is stored only once.
  auto again = client.Put(put_path, photo, "image/jpeg");
  EXPECT_EQ(again->status, 409);

  // The confirmed size of 300000 bytes is echoed back in the record.
  auto confirmed = post(base() + "/confirm", {{"object_key", key}, {"file_size", 300000}});
  EXPECT_EQ(confirmed->status, 200);
  EXPECT_EQ(json::parse(confirmed->body)["file_size"], 300000);

  auto served = client.Get(path_of(target["public_url"]));
  ASSERT_EQ(served->status, 200);
  EXPECT_EQ(served->body, photo);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/jpeg");
  // The public address is unguessable; a near miss finds nothing.
  std::string other = path_of(target["public_url"]);
  // Swapping the last character between 'A' and 'B' always changes it, whatever it was.
  other.back() = other.back() == 'A' ? 'B' : 'A';
  EXPECT_EQ(client.Get(other)->status, 404);
}

TEST_F(UploadsTest, PresignRefusesOtherTypesCallersWithoutTheCapabilityAndUnknownTargets) {
  // GIF is refused with 400, a viewer without the capability gets 403, and an unknown upload path
  // gets 404 with the storage-style error text.
  EXPECT_EQ(post(base() + "/presign", {{"filename", "a.gif"}, {"content_type", "image/gif"}})->status,
            400);
  EXPECT_EQ(post(base() + "/presign", {{"filename", "a.jpg"}, {"content_type", "image/jpeg"}},
                 *viewer_)
                ->status,
            403);
  auto unknown = server_->client().Put("/storage/v1/upload/nothing-here", "x", "image/jpeg");
  EXPECT_EQ(unknown->status, 404);
  EXPECT_NE(unknown->body.find("Bucket not found"), std::string::npos);
}

TEST_F(UploadsTest, ResumableUploadAssemblesChunksInOrderAndResumesFromWhatArrived) {
  // total is 131072 + 1000 = 132072 bytes; the requested chunk size of 1000 is raised to 65536, so
  // there are 3 chunks, the last one 1000 bytes.
  const int64_t total = 65536 * 2 + 1000;
  json session = init(total, 1000);  // held to the smallest chunk size
  EXPECT_EQ(session["chunk_size"], 65536);
  EXPECT_EQ(session["total_chunks"], 3);
  EXPECT_EQ(session["status"], "active");

  const std::string a(65536, 'a'), b(65536, 'b'), c(1000, 'c');
  // Chunks may arrive in any order, here 2 before 0.
  EXPECT_EQ(put_chunk(session, 2, c), 204);
  EXPECT_EQ(put_chunk(session, 0, a), 204);
  // Chunk 1 must be exactly 65536 bytes, and only indexes 0 to 2 exist.
  EXPECT_EQ(put_chunk(session, 1, std::string(100, 'b')), 400);  // not the chunk's size
  EXPECT_EQ(put_chunk(session, 3, c), 400);                        // out of range

  const std::string id = session["session_id"];
  auto status = server_->get(base() + "/resumable/" + id, agent_->access_token);
  ASSERT_EQ(status.status, 200);
  // The status reports the arrived chunks as [0, 2], which is what a client resumes from.
  EXPECT_EQ(status.body["received_chunks"], json({0, 2}));

  // Completing with a gap answers 400 but leaves the session open, so the missing chunk is still
  // accepted afterwards.
  auto early = post(base() + "/resumable/" + id + "/complete", json::object());
  EXPECT_EQ(early->status, 400);  // chunk 1 is missing
  EXPECT_EQ(put_chunk(session, 1, b), 204);

  auto done = post(base() + "/resumable/" + id + "/complete", json::object());
  ASSERT_EQ(done->status, 200) << done->body;
  json record = json::parse(done->body);
  EXPECT_EQ(record["object_key"], session["object_key"]);
  EXPECT_EQ(record["file_size"], total);
  auto served = server_->client().Get(path_of(record["public_url"]));
  ASSERT_EQ(served->status, 200);
  // The stored photo is assembled in index order, not arrival order.
  EXPECT_EQ(served->body, a + b + c);

  // After completion a second completion answers 409 and the status reads "completed".
  EXPECT_EQ(post(base() + "/resumable/" + id + "/complete", json::object())->status, 409);
  EXPECT_EQ(server_->get(base() + "/resumable/" + id, agent_->access_token).body["status"],
            "completed");
}

// A session opened under the president campaign answers 404 for both status and completion under
// another campaign's path.
TEST_F(UploadsTest, AnotherCampaignsSessionIsNotFound) {
  json session = init(70000, 65536);
  const std::string other =
      "/api/tallyvane/campaigns/" + std::string(seed::kGovernorNairobi) + "/uploads";
  const std::string id = session["session_id"];
  EXPECT_EQ(server_->get(other + "/resumable/" + id, agent_->access_token).status, 404);
  EXPECT_EQ(post(other + "/resumable/" + id + "/complete", json::object())->status, 404);
}

TEST_F(UploadsTest, ChunksUpToFourMebibytesPassWhileOtherBodiesKeepTheOneMebibyteLimit) {
  // A 4194304-byte (4 MiB) chunk is accepted, while a presign body with a 1,100,000-byte filename,
  // above 1048576, answers 413.
  json session = init(4194304, 4194304);
  EXPECT_EQ(put_chunk(session, 0, std::string(4194304, 'z')), 204);
  auto big = post(base() + "/presign", {{"filename", std::string(1100000, 'n')},
                                        {"content_type", "image/jpeg"}});
  EXPECT_EQ(big->status, 413);
}

// The photo files left half-written anywhere under a data directory.
std::vector<std::string> part_files(const std::filesystem::path& data) {
  // Walks the whole tree and collects every path ending in .part; it throws if `data` does not
  // exist.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    if (entry.path().extension() == ".part") found.push_back(entry.path().string());
  }
  return found;
}

TEST(PhotoStorage, AFullDiskAnswers507AndStoresNothingUntilTheRetrySucceeds) {
  // Every second write of each kind fails half-way as on a full disk.
  ServiceOptions options;
  // With a count of 2, calls to each step alternate: the first passes, the second fails, the third
  // passes, and so on.
  for (const char* step : {"photo-put", "photo-chunk", "photo-complete"}) {
    options.faults[step] = http::FaultRule{{http::FaultMode::disk_full}, 2};
  }
  TestServer server(options);
  const Session admin = server.sign_in("admin@tallyvane.test");
  const std::string base =
      "/api/tallyvane/campaigns/" + std::string(seed::kPresident) + "/uploads";
  const std::string prefix = "http://127.0.0.1:" + std::to_string(server.port());
  auto client = server.client();
  const httplib::Headers bearer = {{"Authorization", "Bearer " + admin.access_token}};
  // A transport failure gives status 0 and an empty JSON value instead of dereferencing a null
  // result.
  const auto post = [&](const std::string& path, const json& body) {
    auto res = client.Post(path, bearer, body.dump(), "application/json");
    return std::make_pair(res ? res->status : 0, res ? json::parse(res->body, nullptr, false)
                                                     : json());
  };
  const auto presign = [&] {
    auto [status, body] = post(base + "/presign", {{"filename", "f.jpg"},
                                                   {"content_type", "image/jpeg"}});
    EXPECT_EQ(status, 200);
    return body;
  };
  const auto put = [&](const json& target, const std::string& bytes) {
    auto res = client.Put(target["upload_url"].get<std::string>().substr(prefix.size()), bytes,
                          "image/jpeg");
    return std::make_pair(res ? res->status : 0, res ? res->body : std::string());
  };
  const auto init = [&] {
    auto [status, body] = post(base + "/resumable/init", {{"filename", "f.jpg"},
                                                          {"content_type", "image/jpeg"},
                                                          {"total_size", 1000},
                                                          {"chunk_size", 65536}});
    EXPECT_EQ(status, 201);
    return body["session_id"].get<std::string>();
  };
  const auto chunk = [&](const std::string& session, const std::string& bytes) {
    httplib::Headers headers = bearer;
    headers.emplace("X-Upload-Chunk-Type", "image/jpeg");
    auto res = client.Put(base + "/resumable/" + session + "/chunks/0", headers, bytes,
                          "application/octet-stream");
    return std::make_pair(res ? res->status : 0, res ? res->body : std::string());
  };
  const auto complete = [&](const std::string& session) {
    return post(base + "/resumable/" + session + "/complete", json::object());
  };
  const auto expect_full = [](int status, const std::string& body) {
    EXPECT_EQ(status, 507) << body;
    EXPECT_NE(body.find("\"storage_full\""), std::string::npos) << body;
  };

  // Presigned PUT: a small photo is refused whole, never kept as a short file.
  const std::string small(700, 's');
  // The first photo-put passes; the second, on a new target, fails with 507 and a storage_full
  // code.
  EXPECT_EQ(put(presign(), small).first, 200);
  const json target = presign();
  auto [full_status, full_body] = put(target, small);
  expect_full(full_status, full_body);
  // Confirm answers 409 because the failed PUT left the object unstored; the third photo-put then
  // passes on the same target.
  EXPECT_EQ(post(base + "/confirm", {{"object_key", target["object_key"]}}).first, 409)
      << "nothing was marked stored";
  EXPECT_EQ(put(target, small).first, 200) << "the retry finds the target still open";
  auto served = client.Get(target["public_url"].get<std::string>().substr(prefix.size()));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->body, small);
  EXPECT_EQ(served->get_header_value("X-Content-Type-Options"), "nosniff");

  // A chunk, then a completion that runs out of space while writing.
  const std::string first = init(), second = init();
  EXPECT_EQ(chunk(first, std::string(1000, 'a')).first, 204);
  auto [chunk_status, chunk_body] = chunk(second, std::string(1000, 'b'));
  expect_full(chunk_status, chunk_body);
  EXPECT_EQ(chunk(second, std::string(1000, 'b')).first, 204);
  EXPECT_EQ(complete(first).first, 200);
  auto [complete_status, complete_body] = complete(second);
  expect_full(complete_status, complete_body.dump());
  EXPECT_EQ(server.get(base + "/resumable/" + second, admin.access_token).body["status"], "active");
  auto [again_status, again_body] = complete(second);
  ASSERT_EQ(again_status, 200) << again_body.dump();
  EXPECT_EQ(client.Get(again_body["public_url"].get<std::string>().substr(prefix.size()))->body,
            std::string(1000, 'b'));

  // No half-written .part files remain after the failed writes.
  EXPECT_TRUE(part_files(server.data_dir()).empty());
}

TEST(PhotoStorage, AStartAfterACrashReopensStuckUploadsAndSweepsLeftovers) {
  // A directory of its own, seeded from a throw-away server, lets two servers in turn run on the
  // same data; TestServer never removes a caller-given directory, so the test does.
  const auto data = make_temp_dir("tallyvane-photo-crash");
  {
    TestServer seeded;
    std::filesystem::copy_file(seeded.data_dir() / kDatabaseFile, data / kDatabaseFile);
  }
  ServiceOptions options;
  options.data_dir = data;
  const std::string base =
      "/api/tallyvane/campaigns/" + std::string(seed::kPresident) + "/uploads";
  std::string upload_path, public_path, session, abandoned, access;
  {
    TestServer first(options);
    const Session admin = first.sign_in("admin@tallyvane.test");
    access = admin.access_token;
    auto presigned = first.send_json("POST", base + "/presign",
                                     {{"filename", "f.jpg"}, {"content_type", "image/jpeg"}},
                                     admin.access_token);
    ASSERT_EQ(presigned.status, 200);
    const std::string prefix = "http://127.0.0.1:" + std::to_string(first.port());
    upload_path = presigned.body["upload_url"].get<std::string>().substr(prefix.size());
    public_path = presigned.body["public_url"].get<std::string>().substr(prefix.size());
    // Two sessions each get chunk 0, so both have stored chunk data.
    for (std::string* id : {&session, &abandoned}) {
      auto init = first.send_json("POST", base + "/resumable/init",
                                  {{"filename", "f.jpg"},
                                   {"content_type", "image/jpeg"},
                                   {"total_size", 1000},
                                   {"chunk_size", 65536}},
                                  admin.access_token);
      ASSERT_EQ(init.status, 201);
      *id = init.body["session_id"];
      httplib::Headers headers = {{"Authorization", "Bearer " + admin.access_token},
                                  {"X-Upload-Chunk-Type", "image/jpeg"}};
      ASSERT_EQ(first.client()
                    .Put(base + "/resumable/" + *id + "/chunks/0", headers,
                         std::string(1000, 'c'), "application/octet-stream")
                    ->status,
                204);
    }
    // What a crash leaves: a claimed PUT and a claimed completion that never
    // wrote, half-written files, and an upload abandoned a day ago.
    first.service().context().db.with([&](storage::Database::Connection& db) {
      // Every presigned object is set to 'storing', one session to 'completing', and the other
      // expires 1 ms before the clock's start, so it is already expired for the next server.
      db.prepare("UPDATE photo_objects SET status = 'storing' WHERE status = 'presigned'").run({});
      db.prepare("UPDATE upload_sessions SET status = 'completing' WHERE id = ?").run({session});
      db.prepare("UPDATE upload_sessions SET expires_ms = ? WHERE id = ?")
          .run({kTestEpochMs - 1, abandoned});
    });
    // Two .part files stand in for half-written writes; the count check confirms both exist before
    // the restart.
    std::ofstream(data / "photos" / "half.jpg.part") << "half";
    std::ofstream(data / "photos" / "chunks" / session / "0.part") << "half";
    ASSERT_EQ(part_files(data).size(), 2u);
  }
  {
    // On start the second server has removed the .part files and the expired session's chunk
    // directory.
    TestServer second(options);
    EXPECT_TRUE(part_files(data).empty());
    EXPECT_FALSE(std::filesystem::exists(data / "photos" / "chunks" / abandoned));
    auto client = second.client();
    const std::string photo(900, 'p');
    // The stuck PUT target accepts the photo again and serves it.
    auto put = client.Put(upload_path, photo, "image/jpeg");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200) << put->body;
    EXPECT_EQ(client.Get(public_path)->body, photo);

    const std::string& token = access;  // sessions outlive a restart
    // The session stuck in 'completing' can be completed, and the expired one reports "expired".
    auto done = second.send_json("POST", base + "/resumable/" + session + "/complete",
                                 json::object(), token);
    EXPECT_EQ(done.status, 200) << done.text;
    EXPECT_EQ(second.get(base + "/resumable/" + abandoned, token).body["status"], "expired");
  }
  // Removed by hand because the servers did not make this directory.
  std::filesystem::remove_all(data);
}

TEST(FaultSwitchTest, ParsesRulesAndFailsEveryNthRequestTakingModesInTurn) {
  std::string endpoint;
  http::FaultRule rule;
  // No error is returned, and the rule is for endpoint "sync" with every = 2.
  ASSERT_FALSE(http::parse_fault("sync=5xx,timeout,drop@2", endpoint, rule).has_value());
  EXPECT_EQ(endpoint, "sync");
  EXPECT_EQ(rule.every, 2);
  http::FaultSwitch faults({{"sync", rule}}, 0);
  std::vector<http::FaultMode> seen;
  for (int i = 0; i < 8; ++i) seen.push_back(faults.next("sync"));
  using M = http::FaultMode;
  // Every second call fails, and the failing calls take the listed modes in turn, wrapping back to
  // 5xx on the eighth call; an endpoint with no rule always gets none.
  EXPECT_EQ(seen, (std::vector<M>{M::none, M::server_error, M::none, M::timeout, M::none, M::drop,
                                  M::none, M::server_error}));
  EXPECT_EQ(faults.next("presign"), M::none);

  // Each of these strings is refused with an error.
  for (const char* bad : {"sync", "nowhere=5xx", "sync=slow", "sync=5xx@0", "sync=5xx@x",
                          "sync=full", "photo-put=5xx"}) {
    EXPECT_TRUE(http::parse_fault(bad, endpoint, rule).has_value()) << bad;
  }
}

}  // namespace
}  // namespace tallyvane::testing
