// The test context service's routes called directly: the key gate, the shared counter, sync
// bodies, the id list, file and chat refusals.
#include "cloud/testing/context_routes.h"

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/crypto.h"

namespace zanvel::cloud::testing::selftest_routes {
namespace {

class ContextRoutes : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    auto started = start_context_service(runtime_->executor(), "selftestuid");
    ASSERT_TRUE(started) << started.error();
    running_ = std::move(*started);
  }
  TestReply call(std::string_view method, std::string_view target, std::string_view body = "") {
    return route(*running_.service, method, target, "", body);
  }
  void load_key() { running_.service->store.vault_key = std::string(32, 'v'); }

  RunningContextService running_;
};

TEST_F(ContextRoutes, EveryContextRouteWaitsForTheKey) {
  for (auto target : {"/v1/context/ids", "/v1/context/inbox", "/nowhere"}) {
    auto reply = call("GET", target);
    EXPECT_EQ(reply.status, "409 Conflict") << target;
    EXPECT_EQ(reply.body, R"({"error":{"message":"key not loaded"}})");
  }
  EXPECT_EQ(call("DELETE", "/v1/context").status, "200 OK");
  EXPECT_EQ(call("PUT", "/v1/context/key", R"({"wrapped":"AAAA"})").status, "400 Bad Request");
  EXPECT_EQ(call("GET", "/test/jwks").status, "200 OK");
  load_key();
  EXPECT_EQ(call("GET", "/nowhere").status, "404 Not Found");
}

TEST_F(ContextRoutes, TokensAndInboxItemsShareOneCounterUntilAReset) {
  load_key();
  EXPECT_EQ(call("POST", "/v1/context/tokens", R"({"write":"yes"})").body, R"({"token":"zvt_test_1"})");
  EXPECT_FALSE(running_.service->store.tokens["zvt_test_1"]);
  call("POST", "/v1/context/task", R"({"text":"go"})");
  ASSERT_EQ(running_.service->store.inbox.size(), 1u);
  EXPECT_EQ(running_.service->store.inbox[0].id, "inbox:2");
  call("POST", "/v1/context/inbox/ack", R"({"ids":["inbox:2"]})");
  EXPECT_TRUE(running_.service->store.inbox.empty());
  call("DELETE", "/v1/context");
  load_key();
  EXPECT_EQ(call("POST", "/v1/context/tokens", "{}").body, R"({"token":"zvt_test_1"})");
}

TEST_F(ContextRoutes, SyncIdsFilesAndChats) {
  load_key();
  EXPECT_EQ(call("PUT", "/v1/context/chats/c1", "not json").status, "404 Not Found");
  call("PUT", "/v1/context/chats/c1", R"({"title":"t"})");
  call("PUT", "/v1/context/chats/c2", R"({"title":"u"})");
  call("PUT", "/v1/context/preferences", R"({"avatar":"a"})");
  call("POST", "/v1/context/sync",
       R"({"upserts":[{"id":"b","data":"x"},{"id":"a","data":"y"},{"id":"gone","data":"z"},{"id":3}],"deletes":["gone","chat:c2"]})");
  EXPECT_EQ(call("GET", "/v1/context/ids?x=1").body, R"({"ids":["a","b","chat:c1","preferences"]})");

  const std::string id = "file:" + util::sha256_hex("bytes");
  EXPECT_EQ(call("PUT", "/v1/context/files/file:" + util::sha256_hex("other"), "bytes").status, "400 Bad Request");
  std::string upper = id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(call("PUT", "/v1/context/files/file:" + upper.substr(5), "bytes").status, "400 Bad Request");
  EXPECT_EQ(call("PUT", "/v1/context/files/" + id, "bytes").status, "200 OK");
  auto fetched = call("GET", "/v1/context/files/" + id);
  EXPECT_EQ(fetched.content_type, "application/octet-stream");
  EXPECT_EQ(fetched.body, "bytes");
  EXPECT_EQ(call("GET", "/v1/context/ids").body, R"({"ids":["a","b","chat:c1","preferences"]})");
}

}  // namespace
}  // namespace zanvel::cloud::testing::selftest_routes
