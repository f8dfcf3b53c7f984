#include "core/guide/guide_selftest.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/guide/guide.h"

namespace zanvel::guide {
namespace {

using nlohmann::json;

// The tool's declaration as the model sees it.
json guide_declaration() {
  return json{
      {"name", "zanvel_guide"},
      {"description",
       "Read Zanvel's own manual before answering how to use or troubleshoot Zanvel. Omit topic "
       "to see the available sections."},
      {"parameters",
       {{"type", "OBJECT"},
        {"properties",
         {{"topic",
           {{"type", "STRING"},
            {"description",
             "A manual section: talk, write, setup, drop, chat, desktop, memory, activity, "
             "reminders, connections, account, or settings."}}}}}}},
  };
}

std::vector<std::string> topics_of(const json& answer) {
  std::vector<std::string> topics;
  if (!answer.is_object() || !answer.contains("topics") || !answer["topics"].is_array())
    return topics;
  for (const auto& topic : answer["topics"]) {
    if (topic.is_string()) topics.push_back(topic.get<std::string>());
  }
  return topics;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

bool talk_answer_good(const json& answer) {
  // This build's talk key is right Ctrl, and the talk section names it so.
  return answer.is_object() && answer.value("topic", json()) == "talk" &&
         answer.contains("guide") && answer["guide"].is_string() &&
         answer["guide"].get<std::string>().find("right Ctrl") != std::string::npos;
}

bool every_topic_has_a_section(const std::vector<std::string>& topics) {
  for (const auto& topic : topics) {
    const json answer = read_guide_section(json{{"topic", topic}});
    if (!answer.is_object() || !answer.contains("guide") || !answer["guide"].is_string()) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool run_guide_selftest() {
  const json declaration = guide_declaration();
  const bool has_topic_property =
      declaration.contains(json::json_pointer("/parameters/properties/topic"));
  const std::vector<std::string> known = topics_of(read_guide_section(json::object()));
  const std::vector<std::string> fallback =
      topics_of(read_guide_section(json{{"topic", "unknown"}}));
  const bool talk_good = talk_answer_good(read_guide_section(json{{"topic", " TALK "}}));
  if (!every_topic_has_a_section(known)) return false;
  return declaration["name"] == "zanvel_guide" && !known.empty() && has_topic_property &&
         contains(known, "drop") && contains(known, "setup") && fallback == known && talk_good;
}

boost::asio::awaitable<bool> selftest_entry(selftest::SelftestContext) {
  co_return run_guide_selftest();
}

}  // namespace zanvel::guide
