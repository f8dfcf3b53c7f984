#include "core/guide/guide.h"

#include <gtest/gtest.h>

#include "core/guide/guide_selftest.h"
#include "core/guide/manual.h"

namespace zanvel::guide {
namespace {

using nlohmann::json;

const json kTopics = json::array({"account", "activity", "chat", "connections", "desktop", "drop",
                                  "memory", "reminders", "settings", "setup", "talk", "write"});

TEST(Guide, UnknownOrMissingTopicsListEverySection) {
  const json expected{{"guide", "Zanvel\u2019s manual. Choose a topic to read a section."},
                      {"topics", kTopics}};
  for (const json& args : {json::object(), json{{"topic", 3}}, json{{"topic", "help"}},
                           json{{"topic", ""}}, json("talk"), json()}) {
    EXPECT_EQ(read_guide_section(args), expected) << args;
  }
}

TEST(Guide, TopicsAreTrimmedAndLowerCased) {
  for (const char* topic : {" Talk ", "TALK", "talk", "\u3000talk\n"}) {
    const json answer = read_guide_section(json{{"topic", topic}});
    EXPECT_EQ(answer.at("topic"), "talk") << topic;
    EXPECT_NE(answer.at("guide").get<std::string>().find("right Ctrl"), std::string::npos);
    EXPECT_EQ(answer.size(), 2u);
  }
}

TEST(Guide, SectionsAreSortedPlainParagraphs) {
  const auto sections = manual_sections();
  ASSERT_EQ(sections.size(), 12u);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::string_view text = sections[i].text;
    EXPECT_EQ(sections[i].topic, kTopics[i].get<std::string>());
    EXPECT_EQ(text.find('\n'), std::string_view::npos) << sections[i].topic;
    EXPECT_EQ(text.find("  "), std::string_view::npos) << sections[i].topic;
    EXPECT_GT(text.size(), 250u) << sections[i].topic;
  }
  EXPECT_NE(
      read_guide_section(json{{"topic", "connections"}}).at("guide").get<std::string>().find('`'),
      std::string::npos);
}

TEST(GuideSelftest, Passes) { EXPECT_TRUE(run_guide_selftest()); }

}  // namespace
}  // namespace zanvel::guide
