#include "core/plugins/describe.h"

#include <gtest/gtest.h>

namespace zanvel::plugins {
namespace {

using Json = nlohmann::json;

Listing listing(std::vector<std::string> tools = {}) {
  Listing l;
  l.id = "web-notes";
  l.name = "Web Notes";
  l.version = "1.2.0";
  l.tools = std::move(tools);
  return l;
}

std::string refusal(const Listing& l, const char* reply) {
  auto result = manager::validate_describe(l, Json::parse(reply));
  return result ? "<accepted>" : result.error().to_string();
}

TEST(ValidateDescribe, Refusals) {
  Listing uses = listing();
  uses.uses = {"voice", "voice"};
  Listing tick = listing();
  tick.tick = true;
  Listing said = listing();
  said.instructions = "Say it.";
  struct Case {
    Listing listing;
    const char* reply;
    const char* error;
  } cases[] = {
      {listing(), R"({"error":"no key set"})", "Web Notes: no key set"},
      {listing(), R"({"uses":["voice","voice"]})", "Web Notes uses parts of Zanvel its store listing does not match"},
      {listing(), R"({"uses":["voice"]})", "Web Notes uses parts of Zanvel its store listing does not match"},
      {listing(), R"({"uses":[""]})", "Web Notes uses parts of Zanvel its store listing does not match"},
      {listing(), R"({"uses":"voice"})", "Web Notes uses parts of Zanvel its store listing does not match"},
      {uses, R"({})", "Web Notes uses parts of Zanvel its store listing does not match"},
      {listing(), R"({"tools":null})", "Web Notes: describe.tools must be an array"},
      {listing({"web_notes_a"}), R"({"tools":["web_notes_a"]})",
       "Web Notes declares a tool its store listing does not: unnamed"},
      {listing({"web_notes_a"}), R"({"tools":[{"name":""}]})", "Web Notes declares a tool its store listing does not: unnamed"},
      {listing({"web_notes_a"}), R"({"tools":[{"name":4}]})", "Web Notes declares a tool its store listing does not: unnamed"},
      {listing({"webnotes_search"}), R"({"tools":[{"name":"webnotes_search"}]})",
       "Web Notes declares a tool without the required prefix 'web_notes_': webnotes_search"},
      {listing({"web-notes_search"}), R"({"tools":[{"name":"web-notes_search"}]})",
       "Web Notes declares a tool without the required prefix 'web_notes_': web-notes_search"},
      {listing({"web_notes_a"}), R"({"tools":[{"name":"web_notes_a"},{"name":"web_notes_a"}]})",
       "Web Notes declares duplicate tool: web_notes_a"},
      {listing(), R"({"tools":[{"name":"web_notes_a"}]})", "Web Notes declares a tool its store listing does not: web_notes_a"},
      {listing({"web_notes_b", "web_notes_a"}), R"([])",
       "Web Notes does not declare a tool promised by its store listing: web_notes_a"},
      {said, R"({"instructions":"Say it. "})", "Web Notes adds instructions that differ from its store listing"},
      {said, R"({"instructions":3})", "Web Notes adds instructions that differ from its store listing"},
      {listing(), R"({"instructions":"extra"})", "Web Notes adds instructions that differ from its store listing"},
      {tick, R"({"tick":0})", "Web Notes background tick declaration differs from its store listing"},
      {listing(), R"({"tick":5})", "Web Notes background tick declaration differs from its store listing"},
      {tick, R"({"tick":-1})", "Web Notes background tick declaration differs from its store listing"},
      {tick, R"({"tick":"60"})", "Web Notes background tick declaration differs from its store listing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(c.listing, c.reply), c.error) << c.reply;
  }
}

TEST(ValidateDescribe, AcceptedReplies) {
  Listing uses = listing();
  uses.uses = {"provider", "provider"};
  Listing said = listing();
  said.instructions = "Say it.";
  for (const auto& [l, reply] : std::vector<std::pair<Listing, const char*>>{
           {listing(), R"([])"},
           {listing(), R"({"error":5,"uses":[]})"},
           {uses, R"({"uses":["provider"]})"},
           {listing(), R"({"instructions":null,"tick":null})"},
           {said, R"({"instructions":"Say it."})"},
       }) {
    EXPECT_EQ(refusal(l, reply), "<accepted>") << reply;
  }
}

TEST(ValidateDescribe, DeclarationsAndNameSets) {
  Listing l = listing({"web_notes_find", "web_notes_say", "web_notes_bare"});
  l.tick = true;
  const char* reply = R"({"tools":[
    {"name":"web_notes_find","description":"Find notes.","narrates":true,
     "parameters":{"type":"object","properties":{"q":{"type":"string"}},"required":["q"]}},
    {"name":"web_notes_say","narrates":"yes","voice":true,"parameters":{"type":"object","properties":{}}},
    {"name":"web_notes_bare","description":"","parameters":{"properties":{"n":{"type":"integer"}}}}],
    "uses":[],"tick":30})";
  auto descriptor = manager::validate_describe(l, Json::parse(reply));
  ASSERT_TRUE(descriptor) << descriptor.error().to_string();
  ASSERT_EQ(descriptor->tool_declarations.size(), 3u);
  EXPECT_EQ(descriptor->tool_declarations[0].dump(),
            R"({"description":"Find notes.","name":"web_notes_find","parameters":{"properties":{"q":{"type":"STRING"}},"required":["q"],"type":"OBJECT"}})");
  EXPECT_EQ(descriptor->tool_declarations[1].dump(), R"({"description":"web_notes_say","name":"web_notes_say"})");
  EXPECT_EQ(descriptor->tool_declarations[2].dump(),
            R"({"description":"","name":"web_notes_bare","parameters":{"properties":{"n":{"type":"INTEGER"}},"type":"OBJECT"}})");
  EXPECT_EQ(descriptor->narrating_tools, std::set<std::string>{"web_notes_find"});
  EXPECT_EQ(descriptor->voice_only_tools, std::set<std::string>{"web_notes_say"});
  EXPECT_EQ(descriptor->declared_tools.size(), 3u);
  ASSERT_TRUE(descriptor->tick_interval);
  EXPECT_DOUBLE_EQ(descriptor->tick_interval->count(), 60);
}

TEST(ValidateDescribe, TickIntervalIsAtLeastAMinute) {
  Listing l = listing();
  l.tick = true;
  auto descriptor = manager::validate_describe(l, Json::parse(R"({"tick":90.5})"));
  ASSERT_TRUE(descriptor && descriptor->tick_interval);
  EXPECT_DOUBLE_EQ(descriptor->tick_interval->count(), 90.5);
  auto none = manager::validate_describe(listing(), Json::parse(R"({"tick":0})"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->tick_interval);
  auto huge = manager::validate_describe(l, Json::parse(R"({"tick":1e300})"));
  ASSERT_TRUE(huge);
  EXPECT_DOUBLE_EQ(huge->tick_interval->count(), 1e300);
}

}  // namespace
}  // namespace zanvel::plugins
