#include "app/shell/permissions.h"

#include <gtest/gtest.h>

namespace zanvel::shell {
namespace {

TEST(GlobMatches, StarMatchesAnyRunAndOtherCharactersMatchThemselves) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"head-*", "head-", true},          {"head-*", "head-a1-b", true},
      {"head-*", "head", false},          {"head-*", "Head-x", false},
      {"island", "island", true},         {"island", "island2", false},
      {"*", "", true},                    {"a*b*c", "a-x-b-y-c", true},
      {"a*b*c", "a-x-c-y-b", false},      {"https://*", "https://x.org/p", true},
      {"https://*", "file:///etc/passwd", false}, {"*-ready", "ink-ready", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

PermissionTable sample_table() {
  PermissionTable table;
  table.operations[std::string(kOpEventListen)] = {"island", "head-*"};
  table.operations[std::string(kOpWindowStartDragging)] = {"onboarding"};
  table.commands = {
      {"ink", CommandScope::Listed, {"ink_done"}},
      {"head-*", CommandScope::Listed, {"island_get_env", "set_interactive"}},
      {"*", CommandScope::All, {}},
  };
  return table;
}

TEST(PagePermissions, OperationsFollowTheTableByLabel) {
  PagePermissions permissions(sample_table());
  EXPECT_TRUE(permissions.check_operation(kOpEventListen, "head-", PageOrigin::Local));
  EXPECT_TRUE(permissions.check_operation(kOpEventListen, "island", PageOrigin::Local));
  EXPECT_TRUE(permissions.check_operation(kOpWindowStartDragging, "onboarding", PageOrigin::Local));

  auto resize = permissions.check_operation("window:set_size", "island", PageOrigin::Local);
  ASSERT_FALSE(resize);
  EXPECT_EQ(resize.error().message, "window:set_size not allowed for window 'island'");
  auto drag = permissions.check_operation(kOpWindowStartDragging, "island", PageOrigin::Local);
  ASSERT_FALSE(drag);
  EXPECT_EQ(drag.error().message, "window:start_dragging not allowed for window 'island'");
}

TEST(PagePermissions, CommandsFollowTheFirstMatchingGrant) {
  PagePermissions permissions(sample_table());
  EXPECT_TRUE(permissions.check_command("ink_done", "ink", PageOrigin::Local));
  EXPECT_TRUE(permissions.check_command("set_interactive", "head-7", PageOrigin::Local));
  EXPECT_TRUE(permissions.check_command("dashboard_home", "dashboard", PageOrigin::Local));

  // The overlay pages that run model-written programs get only their own commands.
  auto ink = permissions.check_command("dashboard_memory_delete", "ink", PageOrigin::Local);
  ASSERT_FALSE(ink);
  EXPECT_EQ(ink.error().message, "command dashboard_memory_delete not allowed for window 'ink'");
  EXPECT_FALSE(permissions.check_command("chat_tool_run", "head-2", PageOrigin::Local));
}

TEST(PagePermissions, OtherOriginsGetNothing) {
  PagePermissions permissions(sample_table());
  EXPECT_FALSE(permissions.check_command("dashboard_home", "dashboard", PageOrigin::Other));
  EXPECT_FALSE(permissions.check_operation(kOpEventListen, "island", PageOrigin::Other));
}

TEST(PagePermissions, LabelsWithoutAGrantGetNoCommand) {
  PermissionTable table;
  table.commands = {{"chat", CommandScope::All, {}}};
  PagePermissions permissions(std::move(table));
  EXPECT_TRUE(permissions.check_command("chat_turn_start", "chat", PageOrigin::Local));
  EXPECT_FALSE(permissions.check_command("chat_turn_start", "lasso", PageOrigin::Local));
}

TEST(PagePermissions, EmitsNeedTheOperationAndTheEventInTheLabelsGrant) {
  PermissionTable table;
  table.operations[std::string(kOpEventEmit)] = {"island", "head-*", "lasso"};
  table.events = {{"head-1", {}}, {"head-*", {"island-pressed"}}, {"island", {"island-pressed", "drop-chat-send"}}};
  PagePermissions permissions(std::move(table));
  struct Case {
    const char* event;
    const char* label;
    PageOrigin origin;
    const char* refusal;  // none when allowed
  };
  const Case cases[] = {
      {"drop-chat-send", "island", PageOrigin::Local, nullptr},
      {"island-pressed", "head-2", PageOrigin::Local, nullptr},
      {"drop-chat-send", "head-2", PageOrigin::Local, "event drop-chat-send not allowed for window 'head-2'"},
      // The first matching grant decides, also when it names nothing.
      {"island-pressed", "head-1", PageOrigin::Local, "event island-pressed not allowed for window 'head-1'"},
      // The operation is granted but no event is.
      {"lasso-ready", "lasso", PageOrigin::Local, "event lasso-ready not allowed for window 'lasso'"},
      {"island-pressed", "chat", PageOrigin::Local, "event:emit not allowed for window 'chat'"},
      {"drop-chat-send", "island", PageOrigin::Other, "event:emit not allowed for window 'island'"},
  };
  for (const auto& c : cases) {
    auto checked = permissions.check_emit(c.event, c.label, c.origin);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(checked) << c.event << " from " << c.label << ": " << checked.error().message;
    } else {
      ASSERT_FALSE(checked) << c.event << " from " << c.label;
      EXPECT_EQ(checked.error().message, c.refusal);
    }
  }
}

}  // namespace
}  // namespace zanvel::shell
