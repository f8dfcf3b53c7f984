#include "core/skills/mcp_server_store.h"

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::mcp_servers {
namespace {

namespace fs = std::filesystem;

class McpServerStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    home_ = root_.folder("home");
    profile_ = root_.folder("profile");
    fs::create_directories(profile_ / ".config" / "Claude");
  }

  static void write(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }
  std::string connections_text() const { return util::testing::file_text(home_ / "connections.json"); }
  fs::path desktop_config() const { return profile_ / ".config" / "Claude" / "claude_desktop_config.json"; }
  fs::path code_config() const { return profile_ / ".claude.json"; }

  static std::vector<std::string> names(const std::map<std::string, McpServer>& servers) {
    std::vector<std::string> out;
    for (const auto& [name, server] : servers) out.push_back(name);
    return out;
  }

  util::testing::ScratchDir root_;
  fs::path home_, profile_;
};

TEST_F(McpServerStoreTest, NoFileLoadsEmptyAndSaveCreatesFolderAndPrivateFile) {
  McpServerStore store(home_ / "new", std::nullopt);
  ASSERT_TRUE(store.load());
  EXPECT_TRUE(store.lists().own.empty());
  ASSERT_TRUE(store.save("files", McpServer{.name = "ignored", .command = "npx"}));
  struct stat info {};
  ASSERT_EQ(::stat((home_ / "new" / "connections.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto own = store.lists().own;
  ASSERT_EQ(names(own), std::vector<std::string>{"files"});
  EXPECT_EQ(own.at("files").name, "files");
  McpServerStore reread(home_ / "new", std::nullopt);
  ASSERT_TRUE(reread.load());
  EXPECT_EQ(reread.lists().own, own);
}

TEST_F(McpServerStoreTest, SaveSortsByNameAndRemovesByExactName) {
  write(home_ / "connections.json",
        R"([{"name": "b", "command": "x"}, {"name": "a", "command": "y"}, {"name": "A", "command": "z"}])");
  McpServerStore store(home_, std::nullopt);
  ASSERT_TRUE(store.save("c", McpServer{.command = "w"}));
  EXPECT_LT(connections_text().find("\"A\""), connections_text().find("\"a\""));
  EXPECT_LT(connections_text().find("\"a\""), connections_text().find("\"b\""));
  ASSERT_TRUE(store.save("a", std::nullopt));
  ASSERT_TRUE(store.load());
  EXPECT_EQ(names(store.lists().own), (std::vector<std::string>{"A", "b", "c"}));
}

TEST_F(McpServerStoreTest, MalformedFileFailsBothWaysAndStaysUntouched) {
  const std::string text = "[\n  {\"name\": \"a\"}\n]";
  write(home_ / "connections.json", text);
  McpServerStore store(home_, std::nullopt);
  const auto loaded = store.load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "missing field `command` at line 2 column 15");
  const auto saved = store.save("b", McpServer{.command = "x"});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, loaded.error().message);
  EXPECT_EQ(connections_text(), text);
  EXPECT_TRUE(store.lists().own.empty());
}

TEST_F(McpServerStoreTest, LoadSkipsOwnAndSkillServersButSaveKeepsSkillServersInTheFile) {
  write(home_ / "connections.json", R"([
    {"name": "ZANVEL", "command": "node"},
    {"name": "self", "command": "/opt/ZANVEL.EXE", "args": ["--mcp"]},
    {"name": "plain", "command": "/opt/zanvel"},
    {"name": "skill", "command": "codex", "skillID": "codex"},
    {"name": "toggled", "command": "npx"}
  ])");
  McpServerStore store(home_, std::nullopt);
  ASSERT_TRUE(store.load());
  const auto own = store.lists().own;
  EXPECT_EQ(names(own), (std::vector<std::string>{"plain", "toggled"}));
  EXPECT_TRUE(own.at("toggled").enabled);

  McpServer disabled = own.at("toggled").clone();
  disabled.enabled = false;
  ASSERT_TRUE(store.save("toggled", disabled));
  EXPECT_FALSE(store.lists().own.at("toggled").enabled);
  EXPECT_NE(connections_text().find("\"skillID\": \"codex\""), std::string::npos);
  ASSERT_TRUE(store.load());
  EXPECT_FALSE(store.lists().own.contains("skill"));
}

TEST_F(McpServerStoreTest, ImportsOtherToolsConfigurations) {
  write(desktop_config(), R"({"mcpServers": {
    "off": {"command": "a", "disabled": true},
    "no": {"command": "b", "enabled": false},
    "web": {"url": "https://example.test/mcp"},
    "shared": {"command": "desktop", "type": "sse"},
    "typed": {"command": "c", "type": "stdio", "args": ["x", 1, "y"], "env": {"K": "V", "N": 2}},
    "zanvel": {"command": "z"},
    "legacy": {"command": "/usr/lib/ZANVEL-LEGACY-MCP"},
    "Zanvel-Legacy": {"command": "q"}
  }})");
  write(code_config(), R"({"mcpServers": {"shared": {"command": "code"}}, "other": 1})");
  McpServerStore store(home_, profile_);
  ASSERT_TRUE(store.load());
  const auto lists = store.lists();
  EXPECT_EQ(names(lists.imported), (std::vector<std::string>{"no", "off", "shared", "typed", "web"}));
  EXPECT_FALSE(lists.imported.at("off").enabled);
  EXPECT_FALSE(lists.imported.at("no").enabled);
  EXPECT_EQ(lists.imported.at("shared").command, "code");
  EXPECT_EQ(lists.imported.at("typed").args, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(lists.imported.at("typed").env, (std::map<std::string, std::string>{{"K", "V"}}));
  EXPECT_EQ(lists.remote, (std::set<std::string>{"web"}));
  EXPECT_TRUE(lists.own.empty());
}

TEST_F(McpServerStoreTest, MalformedImportsAreSkippedAndNoProfileReadsOnlyConnections) {
  write(desktop_config(), R"({"mcpServers": {"a": {"command": "x"}})");
  write(code_config(), R"({"mcpServers": {"b": {"command": "y"}}, "dup": 1, "dup": 2})");
  McpServerStore store(home_, profile_);
  ASSERT_TRUE(store.load());
  EXPECT_EQ(names(store.lists().imported), std::vector<std::string>{"b"});

  McpServerStore without_profile(home_, std::nullopt);
  ASSERT_TRUE(without_profile.load());
  EXPECT_TRUE(without_profile.lists().imported.empty());
}

TEST_F(McpServerStoreTest, OverlappingSavesFromTwoStoresKeepEveryServer) {
  McpServerStore first(home_, std::nullopt);
  McpServerStore second(home_, std::nullopt);
  constexpr int kEach = 20;
  auto add = [](McpServerStore& store, std::string prefix) {
    for (int i = 0; i < kEach; ++i) {
      ASSERT_TRUE(store.save(prefix + std::to_string(i), McpServer{.command = "x"}));
    }
  };
  std::thread one(add, std::ref(first), "a");
  std::thread two(add, std::ref(second), "b");
  one.join();
  two.join();
  ASSERT_TRUE(first.load());
  EXPECT_EQ(first.lists().own.size(), 2u * kEach);
  for (const auto& entry : fs::directory_iterator(home_)) {
    EXPECT_EQ(entry.path().filename(), "connections.json");
  }
}

TEST_F(McpServerStoreTest, UnreadableFileReportsTheSystemText) {
  fs::create_directory(home_ / "connections.json");
  McpServerStore store(home_, std::nullopt);
  const auto loaded = store.load();
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().message.find("Is a directory"), std::string::npos) << loaded.error().message;
}

}  // namespace
}  // namespace zanvel::mcp_servers
