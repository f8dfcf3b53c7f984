#include "app/context/permission_data.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "app/shell/opener.h"
#include "app/shell/permissions.h"

namespace zanvel::context {
namespace {

using shell::PageOrigin;

TEST(PagePermissionData, OperationsAreUniqueOrderedAndGrantedToTheElevenPatternsButEmitToItsSenders) {
  auto operations = allowed_operations();
  EXPECT_EQ(operations.size(), 96u);
  EXPECT_TRUE(std::is_sorted(operations.begin(), operations.end()));
  EXPECT_EQ(std::adjacent_find(operations.begin(), operations.end()), operations.end());
  shell::PermissionTable table = page_permission_table();
  ASSERT_EQ(table.operations.size(), operations.size());
  std::vector<std::string> patterns(window_patterns().begin(), window_patterns().end());
  for (const auto& [key, granted] : table.operations) {
    if (key == shell::kOpEventEmit) continue;
    EXPECT_EQ(granted, patterns) << key;
  }
  // The chat, field-face and writer pages send no event.
  EXPECT_EQ(table.operations.at(std::string(shell::kOpEventEmit)),
            (std::vector<std::string>{"cursor-halo", "dashboard", "head-*", "hoop", "ink", "island", "lasso",
                                      "onboarding"}));
  for (std::string_view used : {shell::kOpEventListen, shell::kOpEventUnlisten, shell::kOpEventEmit,
                                shell::kOpWindowStartDragging}) {
    EXPECT_TRUE(table.operations.contains(used)) << used;
  }
}

TEST(PagePermissionData, FacilityCallsFollowTheGrant) {
  shell::PagePermissions permissions(page_permission_table());
  struct Case {
    const char* operation;
    const char* label;
    PageOrigin origin;
    bool allowed;
  };
  const Case cases[] = {
      {"event:listen", "head-", PageOrigin::Local, true},
      {"event:listen", "head-agent-7", PageOrigin::Local, true},
      {"window:start_dragging", "island", PageOrigin::Local, true},
      {"window:set_size", "island", PageOrigin::Local, false},
      {"window:inner_size", "ink", PageOrigin::Local, true},
      {"event:emit", "overlay-fixture", PageOrigin::Local, false},
      {"event:listen", "island", PageOrigin::Other, false},
      {"opener:open_path", "dashboard", PageOrigin::Local, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(permissions.check_operation(c.operation, c.label, c.origin).has_value(), c.allowed)
        << c.operation << " for " << c.label;
  }
}

TEST(PagePermissionData, CommandsAreOpenOnlyToTheLabelsWhosePagesCallThem) {
  shell::PagePermissions permissions(page_permission_table());
  struct Case {
    const char* command;
    const char* label;
    bool allowed;
  };
  const Case cases[] = {
      {"chat_turn_start", "chat", true},         {"chat_store_delete", "chat", true},
      {"chat_sync_island", "chat", true},        {"dashboard_home", "chat", false},
      {"dashboard_open_url", "chat", false},     {"dashboard_home", "dashboard", true},
      {"dashboard_help_action", "dashboard", true}, {"chat_turn_start", "dashboard", false},
      {"dashboard_home", "island", false},       {"set_interactive", "island", true},
      {"island_set_frame", "island", true},      {"island_get_env", "head-x", true},
      {"set_interactive", "head-", true},        {"writer_submit", "writer", true},
      {"writer_state", "field-face", true},      {"writer_submit", "field-face", false},
      {"onboarding_action", "onboarding", true}, {"dashboard_open_url", "onboarding", false},
      {"island_hoop_command", "hoop", false},    {"chat_tool_run", "ink", false},
      {"dashboard_open_url", "ink", false},      {"set_interactive", "lasso", false},
      {"writer_state", "cursor-halo", false},    {"chat_turn_start", "overlay-fixture", false},
      {"chat_turn_start", "chat2", false},
      {"issue_confirm_answer", "issue-confirm", true}, {"issue_confirm_get", "issue-confirm", true},
      {"issue_confirm_answer", "chat", false},   {"issue_confirm_answer", "island", false},
      {"issue_confirm_get", "dashboard", false}, {"chat_tool_run", "issue-confirm", false},
  };
  for (const auto& c : cases) {
    auto checked = permissions.check_command(c.command, c.label, PageOrigin::Local);
    EXPECT_EQ(checked.has_value(), c.allowed) << c.command << " for " << c.label;
    if (!c.allowed && !checked) {
      EXPECT_EQ(checked.error().message,
                std::string("command ") + c.command + " not allowed for window '" + c.label + "'");
    }
  }
  EXPECT_FALSE(permissions.check_command("chat_turn_start", "chat", PageOrigin::Other).has_value());
}

TEST(PagePermissionData, EveryLabelPatternHasOneGrantAndNoGrantOverlapsAnother) {
  auto grants = command_grants();
  std::vector<std::string> granted;
  std::set<std::string> commands;
  for (const auto& grant : grants) {
    EXPECT_EQ(grant.scope, shell::CommandScope::Listed) << grant.window_pattern;
    granted.push_back(grant.window_pattern);
    commands.insert(grant.commands.begin(), grant.commands.end());
  }
  std::vector<std::string> patterns(window_patterns().begin(), window_patterns().end());
  EXPECT_EQ(granted, patterns);
  // Every front-end command is open to exactly the pages that call it, and to some page.
  EXPECT_EQ(commands.size(), 86u);
}

TEST(PagePermissionData, OpenerAcceptsOnlyMailPhoneAndWebLinks) {
  std::vector<std::string> opened;
  shell::UrlOpener opener(opener_patterns(), [&](const std::string& url) -> std::expected<void, shell::ShellError> {
    opened.push_back(url);
    return {};
  });
  EXPECT_TRUE(opener.open("https://example.org/a").has_value());
  EXPECT_TRUE(opener.open("http://example.org").has_value());
  EXPECT_TRUE(opener.open("mailto:someone@example.org").has_value());
  EXPECT_TRUE(opener.open("tel:+4712345678").has_value());
  EXPECT_FALSE(opener.open("file:///etc/passwd").has_value());
  EXPECT_FALSE(opener.open("zanvel-app://localhost/index.html").has_value());
  EXPECT_FALSE(opener.open("javascript:alert(1)").has_value());
  EXPECT_EQ(opened.size(), 4u);
}

}  // namespace
}  // namespace zanvel::context
