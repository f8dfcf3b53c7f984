#include "core/plugins/installed_list.h"

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::plugins {
namespace {

using util::testing::file_text;
using util::testing::names_in;
using util::testing::ScratchDir;

Listing bare_listing() {
  Listing l;
  l.id = "echo";
  l.name = "Echo";
  l.author = "Zanvel";
  l.summary = "Repeats text.";
  l.version = "1.0";
  l.url = "file:///x.so";
  l.sha256 = "ab";
  l.tools = {"echo_say"};
  return l;
}

TEST(InstalledRegistry, EmptyListIsWrittenAsBrackets) {
  ScratchDir data;
  ASSERT_TRUE(save_installed(data.path(), {}));
  EXPECT_EQ(file_text(data / "plugins/plugins.json"), "[]");
}

TEST(InstalledRegistry, WritesPrettyAndReadsBack) {
  ScratchDir data;
  Listing withtick = bare_listing();
  withtick.id = "b";
  withtick.tick = true;
  const std::vector<InstalledPlugin> installed{{bare_listing(), true}, {withtick, false}};
  ASSERT_TRUE(save_installed(data.path(), installed));
  const std::string text = file_text(data / "plugins/plugins.json");
  EXPECT_TRUE(text.starts_with("[\n  {\n    \"listing\": {\n      \"id\": \"echo\",\n")) << text;
  EXPECT_TRUE(text.ends_with("]")) << text;
  EXPECT_NE(text.find("\"tools\": [\n        \"echo_say\"\n      ]\n    },\n    \"enabled\": true"), std::string::npos)
      << text;
  EXPECT_EQ(load_plugins_file(data.path()), installed);
}

TEST(InstalledRegistry, AbsentFileIsAnEmptyListAndNothingIsKeptAside) {
  ScratchDir data;
  EXPECT_TRUE(load_plugins_file(data.path()).empty());
  EXPECT_TRUE(names_in(data.path()).empty());
}

TEST(InstalledRegistry, FileThatDoesNotReadIsKeptAsideUntouched) {
  for (const char* content : {"", "{}", "[{\"listing\":{}}]", "\xEF\xBB\xBF[]", "[] []",
                              "[{\"enabled\":1,\"listing\":{\"id\":\"x\"}}]"}) {
    SCOPED_TRACE(content);
    ScratchDir data;
    data.write("plugins/plugins.json", content);
    EXPECT_TRUE(load_plugins_file(data.path()).empty());
    const auto names = names_in(data / "plugins");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names.begin()->starts_with("plugins.json.bad-")) << *names.begin();
    EXPECT_EQ(file_text(data / "plugins" / *names.begin()), content);
  }
}

TEST(InstalledRegistry, ExtraKeysOfAnEntryAreSkipped) {
  ScratchDir data;
  ASSERT_TRUE(save_installed(data.path(), {{bare_listing(), true}}));
  std::string text = file_text(data / "plugins/plugins.json");
  text.replace(text.find("\"enabled\""), 0, "\"note\": [1, {}],\n    ");
  data.write("plugins/plugins.json", text);
  EXPECT_EQ(load_plugins_file(data.path()).size(), 1u);
}

TEST(InstalledRegistry, RemovingAnAbsentLibraryIsQuiet) {
  ScratchDir data;
  const std::string before = util::testing::log_text();
  remove_library(data / "plugins/none-1.0.so");
  EXPECT_EQ(util::testing::log_text(), before);
  const auto present = data.write("plugins/echo-1.0.so", "x");
  remove_library(present);
  EXPECT_FALSE(std::filesystem::exists(present));
}

}  // namespace
}  // namespace zanvel::plugins
