#include "core/mcp/server.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "core/memory/store.h"
#include "core/util/test_scratch.h"

namespace zanvel::mcp::server {
namespace {

constexpr std::string_view kVersioned = R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"})";

class McpServerTest : public ::testing::Test {
 protected:
  std::string answer(std::string_view line) {
    const auto reply = handle_message(state_, line);
    return reply ? encode_line(*reply).value() : std::string("<none>\n");
  }
  std::string initialize() { return answer(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"); }
  std::string call(std::string_view arguments, std::string_view name = "zanvel_recall") {
    return answer(std::string(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":")") + std::string(name) +
                  R"(","arguments":)" + std::string(arguments) + "}}");
  }

  util::testing::ScratchDir home_;
  McpServerState state_ = McpServerState::create(home_.path());
};

TEST_F(McpServerTest, EachProtocolErrorHasItsCodeMessageAndId) {
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {"", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"{} x", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"[1]", R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":1,"method":5})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","method":"tools/list"})", "<none>"},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"error":{"code":-32600,"message":"Invalid request ID"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", R"({"error":{"code":-32600,"message":"Invalid request ID"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":"a","method":"ping","params":[]})", R"({"error":{"code":-32602,"message":"Expected an object for params"},"id":"a","jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-11-25"}}})",
       R"({"error":{"code":-32022,"data":{"requested":"2025-11-25","supported":["2026-07-28"]},"message":"Unsupported protocol version"},"id":2,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"nope"})", R"({"error":{"code":-32601,"message":"Method not found"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{"protocolVersion":5}})", R"({"error":{"code":-32602,"message":"Expected a string protocolVersion"},"id":4,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})", R"({"error":{"code":-32600,"message":"Initialize first or supply the current protocol version in _meta"},"id":5,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":0,"method":"ping"})", R"({"id":0,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", R"({"id":1.5,"jsonrpc":"2.0","result":{}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer(c.line), std::string(c.reply) + "\n") << c.line;
  EXPECT_FALSE(state_.initialized);
}

TEST_F(McpServerTest, HandshakeEchoesKnownVersionsAndUnlocksTheTools) {
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"),
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"zanvel","version":"1.0.0"}}})"
            "\n");
  EXPECT_NE(answer(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2026-07-28"}})")
                .find(R"("protocolVersion":"2025-11-25")"),
            std::string::npos);
  EXPECT_NE(answer(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})").find(R"("name":"zanvel_chronicle")"),
            std::string::npos);
  EXPECT_NE(answer(R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"cursor":"x"}})").find("Invalid cursor"),
            std::string::npos);
}

TEST_F(McpServerTest, VersionedRequestsNeedNoHandshakeAndCarryTheExtras) {
  const std::string discover = answer(R"({"jsonrpc":"2.0","id":1,"method":"server/discover"})");
  EXPECT_EQ(discover, R"({"id":1,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"zanvel","version":"1.0.0"}},"capabilities":{"tools":{}},"resultType":"complete","supportedVersions":["2026-07-28"]}})"
                      "\n");
  const std::string list = answer(std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{)") +
                                  std::string(kVersioned) + "}}");
  EXPECT_NE(list.find(R"("resultType":"complete")"), std::string::npos);
  EXPECT_NE(answer(std::string(R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{)") + std::string(kVersioned) + "}}")
                .find("-32601"),
            std::string::npos);
  const std::string remembered =
      answer(std::string(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"zanvel_remember","arguments":{"text":"Likes rye bread"},)") +
             std::string(kVersioned) + "}}");
  EXPECT_NE(remembered.find(R"("structuredContent":{"stored":true})"), std::string::npos) << remembered;
}

TEST_F(McpServerTest, ToolArgumentsAreStringsOfTheDeclaredNames) {
  initialize();
  const std::string refused = R"({"error":{"code":-32602,"message":"Invalid arguments for zanvel_recall"},"id":9,"jsonrpc":"2.0"})"
                              "\n";
  EXPECT_EQ(call(R"({"days":3})"), refused);
  EXPECT_EQ(call(R"({"limit":"3"})"), refused);
  EXPECT_EQ(call(R"([])"), refused);
  EXPECT_EQ(call(R"({})", "zanvel_nothing"),
            R"({"error":{"code":-32602,"message":"Missing or unknown tool name"},"id":9,"jsonrpc":"2.0"})"
            "\n");
  EXPECT_NE(call(R"({"text":"  "})", "zanvel_remember").find("Invalid arguments for zanvel_remember"), std::string::npos);
  EXPECT_NE(call(R"({"x":"1"})", "zanvel_core_memory").find("-32602"), std::string::npos);
  EXPECT_NE(call(R"({"ids":"abc"})", "zanvel_snapshots")
                .find(R"("isError":true)"),
            std::string::npos);
  EXPECT_EQ(call(R"({"period":"today"})", "zanvel_chronicle"),
            R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"{\"period\":\"today\",\"summaries\":[]}","type":"text"}]}})"
            "\n");
}

TEST_F(McpServerTest, RememberedNotesGoToTheInboxAndCoreFactsToo) {
  initialize();
  EXPECT_NE(call(R"({"text":"Keeps a paper diary"})", "zanvel_remember").find(R"(\"stored\":true)"), std::string::npos);
  EXPECT_NE(call(R"({"text":"Pasta recipe","collection":"Recipes"})", "zanvel_remember").find("true"), std::string::npos);
  EXPECT_NE(call(R"({"text":"Is left-handed","kind":"core"})", "zanvel_remember").find("true"), std::string::npos);
  EXPECT_NE(call(R"({"text":"keeps a PAPER diary"})", "zanvel_remember").find(R"(\"stored\":false)"), std::string::npos);
  const auto items = memory::store::list_items(*state_.store);
  ASSERT_EQ(items.size(), 3u);
  for (const auto& item : items) EXPECT_TRUE(item.id.starts_with("inbox/")) << item.id;
  EXPECT_EQ(memory::store::read_core(*state_.store), "");
  EXPECT_NE(call(R"({"query":"diary","days":"7"})").find("Keeps a paper diary"), std::string::npos);
}

TEST_F(McpServerTest, MutatedLinesNeverCrashAndAlwaysGetOneAnswerOrNone) {
  const std::string base =
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"zanvel_recall","arguments":{"query":"tea","scope":"memory"}}})";
  std::mt19937 random(1234);
  for (int round = 0; round < 2000; ++round) {
    std::string line = base;
    for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
      const std::size_t at = random() % line.size();
      switch (random() % 3) {
        case 0: line.erase(at, 1); break;
        case 1: line.insert(at, 1, "{}[]\",:0a\\\x01\xff"[random() % 13]); break;
        default: line[at] = static_cast<char>(random() % 256); break;
      }
      if (line.empty()) line = "x";
    }
    const auto reply = handle_message(state_, line);
    if (reply) {
      EXPECT_TRUE(reply->contains("jsonrpc"));
      EXPECT_TRUE(encode_line(*reply).has_value());
    }
  }
}

TEST_F(McpServerTest, ServeAnswersInOrderAndEndsWithTheInput) {
  std::istringstream in("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n\n{\"jsonrpc\":\"2.0\",\"method\":\"x\"}\n");
  std::ostringstream out;
  EXPECT_EQ(serve(state_, in, out), 0);
  EXPECT_EQ(out.str(), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
                       "{\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n");
}

std::string nested_params(std::size_t depth) {
  return R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":)" + std::string(depth, '[') + std::string(depth, ']') +
         "}}";
}

TEST_F(McpServerTest, OversizedLinesGetAParseErrorAndTheNextRequestIsAnswered) {
  constexpr std::string_view kParseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"
                                           "\n";
  constexpr std::string_view kPong = R"({"id":2,"jsonrpc":"2.0","result":{}})"
                                     "\n";
  const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
  const struct {
    const char* name;
    std::string line;
    std::string_view first_reply;
  } cases[] = {
      {"nested 100,000 deep", nested_params(100'000), kParseError},
      {"nested within the limit", nested_params(100), R"({"id":1,"jsonrpc":"2.0","result":{}})"
                                                     "\n"},
      {"over the byte limit", std::string(kMaxLineBytes + 1, ' ') + ping, kParseError},
      {"a string over the byte limit", R"({"jsonrpc":"2.0","id":1,"method":")" + std::string(kMaxLineBytes, 'x') + "\"}",
       kParseError},
      {"exactly the byte limit", std::string(kMaxLineBytes - ping.size(), ' ') + ping, kPong},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.line + "\n" + ping + "\n");
    std::ostringstream out;
    EXPECT_EQ(serve(state_, in, out), 0) << c.name;
    EXPECT_EQ(out.str(), std::string(c.first_reply) + std::string(kPong)) << c.name;
  }
}

TEST_F(McpServerTest, AnOverlongLastLineWithoutLineFeedIsAnsweredAndEndsTheInput) {
  std::istringstream in(std::string(kMaxLineBytes + 10, 'x'));
  std::ostringstream out;
  EXPECT_EQ(serve(state_, in, out), 0);
  EXPECT_EQ(out.str(), R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"
                       "\n");
}

TEST_F(McpServerTest, AnOutputThatFailsEndsWithCodeOne) {
  std::istringstream in("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(serve(state_, in, out), 1);
}

}  // namespace
}  // namespace zanvel::mcp::server
