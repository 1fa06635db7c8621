// Photo uploads as the console drives them: presigned PUT on the service
// itself, resumable chunked uploads, and the stored photo at its public address.
#include <gtest/gtest.h>

#include "http/faults.h"
#include "seed/catalogue.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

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
  static httplib::Result post(const std::string& path, const json& body,
                              const Session& session = *agent_) {
    return server_->client().Post(path, bearer(session), body.dump(), "application/json");
  }
  // The path part of an address the service handed out.
  static std::string path_of(const std::string& url) {
    const std::string prefix = "http://127.0.0.1:" + std::to_string(server_->port());
    EXPECT_EQ(url.rfind(prefix, 0), 0u) << url;
    return url.substr(prefix.size());
  }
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
  auto res = post(base() + "/presign", {{"filename", "form.jpg"},
                                        {"content_type", "image/jpeg"},
                                        {"station_id", 12},
                                        {"file_size_mb", 0.5}});
  ASSERT_EQ(res->status, 200) << res->body;
  json target = json::parse(res->body);
  const std::string key = target["object_key"];
  EXPECT_EQ(key.rfind(std::string(seed::kPresident) + "/12/", 0), 0u);

  const std::string photo(300000, 'x');
  auto client = server_->client();
  const std::string put_path = path_of(target["upload_url"]);
  auto wrong_type = client.Put(put_path, photo, "image/png");
  EXPECT_EQ(wrong_type->status, 400);
  auto stored = client.Put(put_path, {{"x-upsert", "false"}}, photo, "image/jpeg");
  EXPECT_EQ(stored->status, 200) << stored->body;
  auto again = client.Put(put_path, photo, "image/jpeg");
  EXPECT_EQ(again->status, 409);

  auto confirmed = post(base() + "/confirm", {{"object_key", key}, {"file_size", 300000}});
  EXPECT_EQ(confirmed->status, 200);
  EXPECT_EQ(json::parse(confirmed->body)["file_size"], 300000);

  auto served = client.Get(path_of(target["public_url"]));
  ASSERT_EQ(served->status, 200);
  EXPECT_EQ(served->body, photo);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/jpeg");
  // The public address is unguessable; a near miss finds nothing.
  std::string other = path_of(target["public_url"]);
  other.back() = other.back() == 'A' ? 'B' : 'A';
  EXPECT_EQ(client.Get(other)->status, 404);
}

TEST_F(UploadsTest, PresignRefusesOtherTypesCallersWithoutTheCapabilityAndUnknownTargets) {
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
  const int64_t total = 65536 * 2 + 1000;
  json session = init(total, 1000);  // held to the smallest chunk size
  EXPECT_EQ(session["chunk_size"], 65536);
  EXPECT_EQ(session["total_chunks"], 3);
  EXPECT_EQ(session["status"], "active");

  const std::string a(65536, 'a'), b(65536, 'b'), c(1000, 'c');
  EXPECT_EQ(put_chunk(session, 2, c), 204);
  EXPECT_EQ(put_chunk(session, 0, a), 204);
  EXPECT_EQ(put_chunk(session, 1, std::string(100, 'b')), 400);  // not the chunk's size
  EXPECT_EQ(put_chunk(session, 3, c), 400);                        // out of range

  const std::string id = session["session_id"];
  auto status = server_->get(base() + "/resumable/" + id, agent_->access_token);
  ASSERT_EQ(status.status, 200);
  EXPECT_EQ(status.body["received_chunks"], json({0, 2}));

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
  EXPECT_EQ(served->body, a + b + c);

  EXPECT_EQ(post(base() + "/resumable/" + id + "/complete", json::object())->status, 409);
  EXPECT_EQ(server_->get(base() + "/resumable/" + id, agent_->access_token).body["status"],
            "completed");
}

TEST_F(UploadsTest, AnotherCampaignsSessionIsNotFound) {
  json session = init(70000, 65536);
  const std::string other =
      "/api/tallyvane/campaigns/" + std::string(seed::kGovernorNairobi) + "/uploads";
  const std::string id = session["session_id"];
  EXPECT_EQ(server_->get(other + "/resumable/" + id, agent_->access_token).status, 404);
  EXPECT_EQ(post(other + "/resumable/" + id + "/complete", json::object())->status, 404);
}

TEST_F(UploadsTest, ChunksUpToFourMebibytesPassWhileOtherBodiesKeepTheOneMebibyteLimit) {
  json session = init(4194304, 4194304);
  EXPECT_EQ(put_chunk(session, 0, std::string(4194304, 'z')), 204);
  auto big = post(base() + "/presign", {{"filename", std::string(1100000, 'n')},
                                        {"content_type", "image/jpeg"}});
  EXPECT_EQ(big->status, 413);
}

TEST(FaultSwitchTest, ParsesRulesAndFailsEveryNthRequestTakingModesInTurn) {
  std::string endpoint;
  http::FaultRule rule;
  ASSERT_FALSE(http::parse_fault("sync=5xx,timeout,drop@2", endpoint, rule).has_value());
  EXPECT_EQ(endpoint, "sync");
  EXPECT_EQ(rule.every, 2);
  http::FaultSwitch faults({{"sync", rule}}, 0);
  std::vector<http::FaultMode> seen;
  for (int i = 0; i < 8; ++i) seen.push_back(faults.next("sync"));
  using M = http::FaultMode;
  EXPECT_EQ(seen, (std::vector<M>{M::none, M::server_error, M::none, M::timeout, M::none, M::drop,
                                  M::none, M::server_error}));
  EXPECT_EQ(faults.next("presign"), M::none);

  for (const char* bad : {"sync", "nowhere=5xx", "sync=slow", "sync=5xx@0", "sync=5xx@x"}) {
    EXPECT_TRUE(http::parse_fault(bad, endpoint, rule).has_value()) << bad;
  }
}

}  // namespace
}  // namespace tallyvane::testing
