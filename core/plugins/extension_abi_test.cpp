#include "core/plugins/extension_abi.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/plugins/host_context.h"

namespace zanvel::plugins {
namespace {

// A stand-in library: answers `g_reply` (null for no reply) and records what it was sent and freed.
const char* g_reply = nullptr;
std::string g_request;
int g_frees = 0;
char* g_handed_out = nullptr;

char* fake_plugin(const char* request) {
  g_request = request;
  if (g_reply == nullptr) return nullptr;
  g_handed_out = strdup(g_reply);
  return g_handed_out;
}

void fake_free(char* reply) {
  EXPECT_EQ(reply, g_handed_out);
  ++g_frees;
  std::free(reply);
}

class CallExtension : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reply = nullptr;
    g_request.clear();
    g_frees = 0;
  }
  Json send(const char* reply, const Json& request = tick_request()) {
    g_reply = reply;
    return manager::call_extension(fake_plugin, fake_free, request);
  }
};

TEST_F(CallExtension, NoReplyIsAnErrorAndNothingIsFreed) {
  EXPECT_EQ(send(nullptr), Json({{"error", "The extension returned nothing."}}));
  EXPECT_EQ(g_frees, 0);
}

TEST_F(CallExtension, UnreadableRepliesAreFreedOnceThenRefused) {
  for (const char* reply : {"", "not json", "{\"a\":1} tail", "[1,"}) {
    SCOPED_TRACE(reply);
    g_frees = 0;
    EXPECT_EQ(send(reply), Json({{"error", "The extension returned invalid JSON."}}));
    EXPECT_EQ(g_frees, 1);
  }
}

TEST_F(CallExtension, AnyJsonValueComesBackAsItIs) {
  EXPECT_EQ(send("42"), Json(42));
  EXPECT_EQ(send("[1,\"a\"]"), Json::parse("[1,\"a\"]"));
  EXPECT_EQ(send("null"), Json(nullptr));
  EXPECT_EQ(send("{\"said\":\"HI\"}"), Json({{"said", "HI"}}));
  EXPECT_EQ(g_frees, 4);
}

TEST_F(CallExtension, AbsentFreeEntryFreesNothing) {
  g_reply = "{}";
  EXPECT_EQ(manager::call_extension(fake_plugin, nullptr, tick_request()), Json::object());
  std::free(g_handed_out);
}

TEST_F(CallExtension, RequestsAreCompactWithSortedKeys) {
  send("{}", describe_request());
  EXPECT_EQ(g_request, R"({"op":"describe","zanvel":1})");
  send("{}", tick_request());
  EXPECT_EQ(g_request, R"({"op":"tick"})");
  send("{}", load_request("ab"));
  EXPECT_EQ(g_request, R"({"lease":"ab","op":"load"})");
  send("{}", call_request("echo_say", Json{{"text", std::string("a\0b", 3)}}, false));
  EXPECT_EQ(g_request, R"({"arguments":{"text":"a\u0000b"},"op":"call","spoken":false,"tool":"echo_say"})");
}

TEST_F(CallExtension, UnwritableRequestNeverReachesTheLibrary) {
  g_request = "untouched";
  EXPECT_EQ(send("{}", Json{{"text", "\xff\xfe"}}), Json({{"error", "Could not encode extension request JSON."}}));
  EXPECT_EQ(g_request, "untouched");
}

TEST(Lease, ThirtyTwoLowercaseHexDigitsFreshEachTime) {
  const auto first = draw_lease();
  const auto second = draw_lease();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const std::string& lease : {*first, *second}) {
    ASSERT_EQ(lease.size(), 32u);
    EXPECT_EQ(lease.find_first_not_of("0123456789abcdef"), std::string::npos) << lease;
  }
}

TEST(HostRegistry, HandlesGrowByOneAndAreNeverGivenTwice) {
  auto context = std::make_shared<const HostContext>();
  const std::uint64_t first = host::register_context(context);
  EXPECT_NE(first, 0u);
  host::unregister_context(first);
  const std::uint64_t second = host::register_context(context);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(host::find_context(first), nullptr);
  EXPECT_EQ(host::find_context(second), context);
  host::unregister_context(second);
  host::unregister_context(second);
  EXPECT_EQ(host::find_context(second), nullptr);
}

}  // namespace
}  // namespace zanvel::plugins
