// Drives `zanvel --mcp` the way an outside MCP client does, over the child's pipes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include <nlohmann/json.hpp>

#include "core/util/child_process.h"
#include "core/memory/git_for_tests.h"
#include "core/memory/query.h"
#include "core/memory/repo.h"
#include "core/util/test_scratch.h"
#include "build_paths.h"

namespace zanvel::app {
namespace {

using memory::testing::git;

struct Session {
  std::vector<nlohmann::json> replies;
  std::vector<std::string> stray_lines;  // anything on standard output that is no reply
  int exit_code = -1;
};

// Sends every line, closes the input, then reads every reply and waits for the exit.
Session converse(const std::filesystem::path& home, const std::vector<nlohmann::json>& messages,
                 const std::function<void()>& meanwhile = {}) {
  auto child = util::ChildProcess::spawn(ZANVEL_BINARY, {"--mcp"}, {"ZANVEL_HOME=" + home.string()});
  Session session;
  if (!child) {
    ADD_FAILURE() << child.error();
    return session;
  }
  std::string input;
  for (const auto& message : messages) input += message.dump() + "\n";
  EXPECT_TRUE(child->write_all(input));
  if (meanwhile) meanwhile();
  child->close_input();
  while (true) {
    auto line = child->read_line();
    if (!line || !*line) break;
    auto value = nlohmann::json::parse(**line, nullptr, false);
    if (value.is_object() && value.value("jsonrpc", "") == "2.0" && value.contains("id")) {
      session.replies.push_back(std::move(value));
    } else {
      session.stray_lines.push_back(**line);
    }
  }
  session.exit_code = child->wait().value_or(-1);
  return session;
}

nlohmann::json request(int id, const char* method, nlohmann::json params) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

nlohmann::json call(int id, const char* name, nlohmann::json arguments, bool versioned = false) {
  nlohmann::json params = {{"name", name}, {"arguments", std::move(arguments)}};
  if (versioned) params["_meta"] = {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"}};
  return request(id, "tools/call", std::move(params));
}

TEST(McpClient, AnOutsideClientHandshakesListsAndCallsEveryTool) {
  util::testing::ScratchDir home;
  const Session session = converse(
      home.path(),
      {request(1, "initialize",
               {{"protocolVersion", "2025-11-25"},
                {"capabilities", {{"roots", {{"listChanged", true}}}}},
                {"clientInfo", {{"name", "outside-client"}, {"version", "0.1"}}}}),
       {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}},
       request(2, "tools/list", nlohmann::json::object()),
       call(3, "zanvel_remember", {{"text", "Prefers oat milk in coffee"}, {"kind", "preference"}}),
       call(4, "zanvel_core_memory", nlohmann::json::object()),
       call(5, "zanvel_recall", {{"query", "oat milk"}, {"scope", "memory"}}),
       call(6, "zanvel_snapshots", {{"ids", "12,15"}}),
       call(7, "zanvel_chronicle", {{"period", "yesterday"}}),
       call(8, "zanvel_recall", {{"query", "oat"}, {"days", 3}}),
       call(9, "zanvel_recall", {{"query", "oat milk"}, {"scope", "memory"}}, true)});
  EXPECT_EQ(session.exit_code, 0);
  EXPECT_TRUE(session.stray_lines.empty()) << session.stray_lines.front();
  ASSERT_EQ(session.replies.size(), 9u);
  const auto& r = session.replies;
  EXPECT_EQ(r[0]["result"]["protocolVersion"], "2025-11-25");
  EXPECT_EQ(r[0]["result"]["capabilities"], (nlohmann::json{{"tools", nlohmann::json::object()}}));
  std::vector<std::string> names;
  for (const auto& tool : r[1]["result"]["tools"]) names.push_back(tool["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"zanvel_core_memory", "zanvel_recall", "zanvel_remember",
                                              "zanvel_snapshots", "zanvel_chronicle"}));
  EXPECT_EQ(r[2]["result"]["content"][0]["text"], "{\"stored\":true}");
  EXPECT_EQ(r[3]["result"]["content"][0]["text"], "{\"core\":\"\"}");
  EXPECT_NE(r[4]["result"]["content"][0]["text"].get<std::string>().find("Prefers oat milk in coffee"),
            std::string::npos);
  EXPECT_EQ(r[5]["result"]["content"][0]["text"], "{\"snapshots\":[]}");
  EXPECT_FALSE(r[6]["result"].contains("isError"));
  EXPECT_EQ(r[7]["error"], (nlohmann::json{{"code", -32602}, {"message", "Invalid arguments for zanvel_recall"}}));
  EXPECT_EQ(r[8]["result"]["resultType"], "complete");
  EXPECT_EQ(r[8]["result"]["structuredContent"]["memories"][0]["text"], "Prefers oat milk in coffee");
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r[static_cast<std::size_t>(i)]["id"], i + 1);
}

TEST(McpClient, EverythingTheServerCreatesInANewHomeIsOwnerOnly) {
  util::testing::ScratchDir scratch;
  const std::filesystem::path home = scratch / "new-home";
  const mode_t before = ::umask(022);
  const Session session =
      converse(home, {call(1, "zanvel_remember", {{"text", "Keeps the spare key under the mat"}}, true)});
  ::umask(before);
  EXPECT_EQ(session.exit_code, 0);
  ASSERT_EQ(session.replies.size(), 1u);
  std::vector<std::string> readable;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    const auto perms = entry.symlink_status().permissions();
    if ((perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all)) != std::filesystem::perms::none) {
      readable.push_back(entry.path().lexically_relative(home).string());
    }
  }
  EXPECT_TRUE(std::filesystem::exists(home / "memory"));
  EXPECT_EQ(readable, std::vector<std::string>{});
}

TEST(McpClient, TheChildAndThisProcessRememberAtOnceWithoutLosingOrDoublingNotes) {
  util::testing::ScratchDir home;
  auto store = memory::repo::open_memory_store(home.path());
  const auto text = [](int i) { return "Shared fact number " + std::to_string(i) + " about the garden"; };
  std::vector<nlohmann::json> messages = {request(0, "initialize", {{"protocolVersion", "2025-11-25"}})};
  for (int i = 0; i < 30; ++i) messages.push_back(call(i + 1, "zanvel_remember", {{"text", text(i)}, {"title", "Garden"}}));
  const Session session = converse(home.path(), messages, [&] {
    for (int i = 20; i < 50; ++i) memory::store::remember(*store, "fact", text(i), "Garden", true);
  });
  EXPECT_EQ(session.exit_code, 0);
  EXPECT_EQ(session.replies.size(), 31u);

  std::map<std::string, int> seen;
  for (const auto& item : memory::store::list_items(*store)) ++seen[item.text];
  EXPECT_EQ(seen.size(), 50u);
  for (const auto& [note, count] : seen) EXPECT_EQ(count, 1) << note;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home / "memory")) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
  EXPECT_EQ(git(home / "memory", "fsck --strict").status, 0);
  EXPECT_EQ(git(home / "memory", "status --porcelain").output, "");
  const auto found = memory::query::search_items(*store, "number 13 garden", 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, text(13));  // written by the child only
}

}  // namespace
}  // namespace zanvel::app
