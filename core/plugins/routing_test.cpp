#include "core/plugins/routing.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::plugins {
namespace {

// Two in-process stand-ins for libraries: each answers who it is and the request it got.
std::string g_first_request;
char* first_plugin(const char* request) {
  g_first_request = request;
  return strdup(R"({"from":"first"})");
}
char* second_plugin(const char*) { return strdup(R"({"from":"second"})"); }
void free_reply(char* reply) { std::free(reply); }

LoadedHandle extension(std::string id, PluginEntry plugin, std::vector<std::string> tools,
                       std::set<std::string> narrating = {}, std::set<std::string> voice_only = {}) {
  auto loaded = std::make_shared<LoadedExtension>();
  loaded->id = id;
  loaded->name = id;
  loaded->plugin = plugin;
  loaded->free_reply = free_reply;
  for (const std::string& tool : tools) {
    loaded->descriptor.tool_declarations.push_back(Json{{"name", tool}, {"description", tool}});
    loaded->descriptor.declared_tools.insert(tool);
  }
  loaded->descriptor.narrating_tools = std::move(narrating);
  loaded->descriptor.voice_only_tools = std::move(voice_only);
  return loaded;
}

class Routing : public ::testing::Test {
 protected:
  util::testing::ScratchDir data;
  ExtensionSet set{ExtensionSetOptions{.data_folder = data.path()}};
};

TEST_F(Routing, NothingLoadedRoutesNothing) {
  EXPECT_EQ(runtime::call_tool(set, "a_x", Json::object()), std::nullopt);
  EXPECT_TRUE(registry::declared_tools(set, registry::VoiceOnly::Include).empty());
  EXPECT_TRUE(runtime::narrating_tool_names(set).empty());
  EXPECT_EQ(registry::prompt_entries(set), "");
}

TEST_F(Routing, FirstInLoadOrderTakesASharedNameAndVoiceOnlyToolsStayOutOfTheChat) {
  set.replace_loaded({extension("first", first_plugin, {"shared", "first_talk"}, {"first_talk"}, {"first_talk"}),
                      extension("second", second_plugin, {"shared", "second_only"}, {"second_only"})});
  EXPECT_EQ(runtime::call_tool(set, "shared", Json::object()), Json({{"from", "first"}}));
  EXPECT_EQ(runtime::call_tool(set, "second_only", Json::object()), Json({{"from", "second"}}));
  EXPECT_EQ(runtime::call_tool(set, "first_talk", Json::object()), Json({{"from", "first"}}));
  auto names = [](const std::vector<Json>& list) {
    std::vector<std::string> out;
    for (const Json& entry : list) out.push_back(entry["name"]);
    return out;
  };
  EXPECT_EQ(names(registry::declared_tools(set, registry::VoiceOnly::Include)),
            (std::vector<std::string>{"shared", "first_talk", "shared", "second_only"}));
  EXPECT_EQ(names(registry::declared_tools(set, registry::VoiceOnly::Leave)),
            (std::vector<std::string>{"shared", "shared", "second_only"}));
  EXPECT_EQ(runtime::narrating_tool_names(set), (std::set<std::string>{"first_talk", "second_only"}));
}

TEST_F(Routing, ANarratedCallIsSpokenAndEmptiesTheSlotAfterwards) {
  LoadedHandle first = extension("first", first_plugin, {"first_talk"});
  set.replace_loaded({first});
  auto receiver = std::make_shared<const std::function<void(std::string)>>([](std::string) {});
  runtime::call_tool(set, "first_talk", Json{{"q", 1}}, receiver);
  EXPECT_EQ(g_first_request, R"({"arguments":{"q":1},"op":"call","spoken":true,"tool":"first_talk"})");
  EXPECT_EQ(first->call_state->current(), nullptr);
  runtime::call_tool(set, "first_talk", Json{{"q", 2}});
  EXPECT_EQ(g_first_request, R"({"arguments":{"q":2},"op":"call","spoken":false,"tool":"first_talk"})");
}

}  // namespace
}  // namespace zanvel::plugins
