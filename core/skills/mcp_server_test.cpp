#include "core/skills/mcp_server.h"

#include <ostream>

#include <gtest/gtest.h>

#include "core/skills/connections_file.h"

namespace zanvel::mcp_servers {
namespace {

using Args = std::vector<std::string>;

struct OwnCase {
  std::string name;
  std::string command;
  Args args;
  bool own;
};

void PrintTo(const OwnCase& c, std::ostream* out) { *out << c.name << " | " << c.command; }

class OwnServerRule : public testing::TestWithParam<OwnCase> {};

TEST_P(OwnServerRule, RecognisesTheAssistantsOwnServer) {
  const OwnCase c = GetParam();
  EXPECT_EQ(is_own_server(c.name, c.command, c.args), c.own);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnServerRule,
    testing::Values(OwnCase{"ZANVEL", "node", {}, true}, OwnCase{"Zanvel", "", {}, true},
                    OwnCase{"zanvel2", "node", {}, false},
                    OwnCase{"x", "/opt/Z/ZANVEL.EXE", {"--mcp"}, true},
                    OwnCase{"x", "/usr/bin/zanvel", {"--verbose", "--mcp"}, true},
                    OwnCase{"x", "/usr/bin/zanvel", {}, false},
                    OwnCase{"x", "/usr/bin/zanvel", {"--MCP"}, false},
                    OwnCase{"x", "/usr/bin/zanvel-helper", {"--mcp"}, false},
                    OwnCase{"x", "/zanvel/node", {"--mcp"}, false}));

TEST(ConnectionsFile, ReadsDefaultsAndIgnoresUnknownKeys) {
  const auto servers = parse_connections(R"([
    {"name": "a", "command": "node", "other": {"deep": [1]}},
    {"name": "b", "command": "uvx", "args": ["x", "y"], "env": {"K": "V"}, "enabled": false,
     "skillID": "codex"}
  ])");
  ASSERT_TRUE(servers.has_value()) << servers.error().message;
  ASSERT_EQ(servers->size(), 2u);
  EXPECT_EQ((*servers)[0], (McpServer{.name = "a", .command = "node"}));
  EXPECT_EQ((*servers)[1], (McpServer{.name = "b",
                                      .command = "uvx",
                                      .args = {"x", "y"},
                                      .env = {{"K", "V"}},
                                      .enabled = false,
                                      .skill_id = "codex"}));
}

struct BadFileCase {
  std::string text;
  std::string message;
};

void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.text; }

class ConnectionsFileErrors : public testing::TestWithParam<BadFileCase> {};

TEST_P(ConnectionsFileErrors, NameTheKeyAndThePlace) {
  const auto servers = parse_connections(GetParam().text);
  ASSERT_FALSE(servers.has_value());
  EXPECT_EQ(servers.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionsFileErrors,
    testing::Values(
        BadFileCase{"[\n  {\"name\": \"a\"}\n]", "missing field `command` at line 2 column 15"},
        BadFileCase{"[{\"name\": \"a\", \"name\": \"b\", \"command\": \"c\"}]",
                    "duplicate field `name` at line 1 column 21"},
        BadFileCase{"[{\"name\": \"a\", \"command\": 5}]",
                    "invalid type: integer `5`, expected a string at line 1 column 27"},
        BadFileCase{"[", "EOF while parsing a list at line 1 column 1"}));

TEST(ConnectionsFile, WritesKeysInOrderAndSkillIdOnlyWhenPresent) {
  const std::vector<McpServer> servers = {
      {.name = "a", .command = "node"},
      {.name = "b", .command = "uvx", .args = {"x"}, .env = {{"K", "V"}}, .skill_id = "codex"}};
  EXPECT_EQ(write_connections(servers),
            "[\n"
            "  {\n"
            "    \"name\": \"a\",\n"
            "    \"command\": \"node\",\n"
            "    \"args\": [],\n"
            "    \"env\": {},\n"
            "    \"enabled\": true\n"
            "  },\n"
            "  {\n"
            "    \"name\": \"b\",\n"
            "    \"command\": \"uvx\",\n"
            "    \"args\": [\n"
            "      \"x\"\n"
            "    ],\n"
            "    \"env\": {\n"
            "      \"K\": \"V\"\n"
            "    },\n"
            "    \"enabled\": true,\n"
            "    \"skillID\": \"codex\"\n"
            "  }\n"
            "]");
  EXPECT_EQ(parse_connections(write_connections(servers)).value(), servers);
}

}  // namespace
}  // namespace zanvel::mcp_servers
