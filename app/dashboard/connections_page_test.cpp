#include "app/dashboard/connections_page.h"

#include <filesystem>

#include "app/dashboard/dashboard_fixture_for_tests.h"

namespace zanvel::dashboard {
namespace {

using Json = nlohmann::ordered_json;
using testing::DashboardFixture;

class ConnectionsPageTest : public DashboardFixture {
 protected:
  // No gh sign-in and no token from the environment reaches the page.
  util::testing::ScopedEnv gh_config_{"GH_CONFIG_DIR", (home_ / "gh").string()};
  util::testing::ScopedEnv gh_token_{"GH_TOKEN", std::nullopt};
  util::testing::ScopedEnv github_token_{"GITHUB_TOKEN", std::nullopt};

  Json skill(const Json& view, std::string_view id) {
    for (const Json& row : view["skills"]) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }
};

TEST_F(ConnectionsPageTest, FreshHomeRecord) {
  Json view = record("dashboard_connections_get");
  EXPECT_EQ(keys_of(view), (std::vector<std::string>{"servers", "statuses", "skills", "calendarRows", "github",
                                                     "registeredApps", "skillCount"}));
  EXPECT_EQ(view["servers"], Json::array());
  EXPECT_EQ(view["statuses"], Json::object());
  EXPECT_EQ(view["skills"].size(), 25u);
  EXPECT_EQ(keys_of(view["skills"][0]), (std::vector<std::string>{"id", "displayName", "subtitle", "availability", "enabled"}));
  EXPECT_EQ(view["calendarRows"], Json::array());
  EXPECT_EQ(view["github"], Json::parse(R"({"login":null,"source":null,"error":null})"));
  EXPECT_EQ(view["registeredApps"], Json::array());
  EXPECT_EQ(view["skillCount"], 0);
}

TEST_F(ConnectionsPageTest, ServersAreAddedToggledAndRemovedWithTheirSecretsMasked) {
  Json view = record("dashboard_connections_add_server",
                     {{"server", {{"name", "files"}, {"command", "mcp-files"}, {"args", {"--root", "/tmp"}},
                                  {"env", {{"API_KEY", "secret-value-1234"}}}}}});
  ASSERT_EQ(view["servers"].size(), 1u);
  EXPECT_EQ(view["servers"][0], Json::parse(R"({"name":"files","command":"mcp-files","args":["--root","/tmp"],)"
                                            R"("env":{"API_KEY":"\u2022\u2022\u2022\u20221234"},"enabled":true})"));
  EXPECT_EQ(view.dump().find("secret-value"), std::string::npos);
  EXPECT_EQ(view["statuses"]["files"], Json::parse(R"({"phase":"enabled","reason":null,"tool_count":0})"));

  view = record("dashboard_connections_toggle_server", {{"name", "files"}, {"enabled", false}});
  EXPECT_EQ(view["statuses"]["files"]["phase"], "disabled");
  // The stored secret is the one that was given, not the masked text.
  EXPECT_NE(util::testing::file_text(home_ / "connections.json").find("secret-value-1234"), std::string::npos);

  auto unknown = call("dashboard_connections_toggle_server", {{"name", "nope"}, {"enabled", true}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Unknown MCP server nope");

  EXPECT_EQ(record("dashboard_connections_remove_server", {{"name", "absent"}})["servers"].size(), 1u);
  EXPECT_EQ(record("dashboard_connections_remove_server", {{"name", "files"}})["servers"], Json::array());
}

TEST_F(ConnectionsPageTest, ServersThatAreRefused) {
  for (const Json& server : {Json{{"name", "   "}, {"command", "x"}}, Json{{"name", "a"}, {"command", ""}},
                             Json{{"name", "ZANVEL"}, {"command", "x"}},
                             Json{{"name", "me"}, {"command", "/opt/ZanVel.EXE"}, {"args", {"--mcp"}}}}) {
    auto reply = call("dashboard_connections_add_server", {{"server", server}});
    ASSERT_FALSE(reply) << server;
    EXPECT_EQ(reply.error(), "Invalid or recursive MCP server") << server;
  }
  EXPECT_FALSE(std::filesystem::exists(home_ / "connections.json"));
  for (const Json& server : {Json{{"name", "a"}}, Json{{"name", "a"}, {"command", "x"}, {"args", "one"}},
                             Json{{"name", "a"}, {"command", "x"}, {"env", {{"K", 1}}}}}) {
    EXPECT_FALSE(call("dashboard_connections_add_server", {{"server", server}})) << server;
  }
  EXPECT_EQ(record("dashboard_connections_add_server",
                   {{"server", {{"name", "me"}, {"command", "/opt/zanvel.exe"}, {"args", {"--stdio"}}}}})["servers"].size(),
            1u);
}

TEST(SkillRows, AvailabilityFollowsPathAndInstructions) {
  util::testing::ScratchDir folders;
  std::filesystem::create_directories(folders / "dirs" / "claude");
  std::filesystem::permissions(folders.write("bin/gh", "#!/bin/sh\n"), std::filesystem::perms::owner_all);
  auto row = [](const Json& rows, std::string_view id) {
    for (const Json& r : rows) {
      if (r["id"] == id) return r;
    }
    return Json();
  };
  const std::string path = (folders / "dirs").string() + ":" + (folders / "bin").string();
  Json with_gh = skill_rows({"github-issues", "notion"}, path);
  Json without_path = skill_rows({}, std::nullopt);
  for (std::string_view id : {"github-pr-workflow", "github-code-review", "github-issues", "github-repo-management",
                              "github-auth"}) {
    EXPECT_EQ(row(with_gh, id)["availability"], "ready") << id;
    EXPECT_EQ(row(without_path, id)["availability"], "needsSetup") << id;
  }
  EXPECT_EQ(row(with_gh, "claude-code")["availability"], "needsSetup");
  for (std::string_view id : {"maps", "obsidian"}) EXPECT_EQ(row(without_path, id)["availability"], "ready");
  EXPECT_EQ(row(without_path, "spotify")["availability"], "needsSetup");
  EXPECT_EQ(row(with_gh, "notion")["availability"], "unavailable");
  EXPECT_EQ(row(with_gh, "github-issues")["enabled"], true);
  EXPECT_EQ(row(with_gh, "github-issues")["subtitle"], "Install GitHub CLI (gh) and run gh auth login.");
  EXPECT_EQ(row(with_gh, "notion")["subtitle"], "");
}

TEST_F(ConnectionsPageTest, OnlySkillsWithInstructionsTurnOn) {
  Json view = record("dashboard_connections_toggle_skill", {{"id", "notion"}, {"enabled", true}});
  EXPECT_EQ(skill(view, "notion")["enabled"], false);
  view = record("dashboard_connections_toggle_skill", {{"id", "maps"}, {"enabled", true}});
  EXPECT_EQ(skill(view, "maps")["enabled"], true);
  record("dashboard_connections_toggle_skill", {{"id", "maps"}, {"enabled", true}});
  EXPECT_EQ(util::testing::file_text(home_ / "skills.json").find("maps"),
            util::testing::file_text(home_ / "skills.json").rfind("maps"));
  view = record("dashboard_connections_toggle_skill", {{"id", "maps"}, {"enabled", false}});
  EXPECT_EQ(skill(view, "maps")["enabled"], false);
}

TEST(Registrations, ReadRules) {
  Json read = read_registrations(R"j({"/home/u":{"Zed":{"path":"/z.json"},"skills/SKILL.md":{},"Claude Code (user)":5,)j"
                                 R"j("skill.md":{}},"/home/v":{"Codex":{"path":"/c.toml"},"SKILL.md":1},"junk":3})j");
  EXPECT_EQ(read["skillCount"], 2);
  EXPECT_EQ(read["registeredApps"], Json::parse(R"j([{"name":"Claude Code (user)","path":""},{"name":"Codex","path":"/c.toml"},)j"
                                                R"j({"name":"Zed","path":"/z.json"},{"name":"skill.md","path":""}])j"));
  for (std::string_view text : {"", "not json", "[1,2]"}) {
    EXPECT_EQ(read_registrations(text), Json::parse(R"({"registeredApps":[],"skillCount":0})")) << text;
  }
}

}  // namespace
}  // namespace zanvel::dashboard
