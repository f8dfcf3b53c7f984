#include "core/guide/guide.h"

#include <string>

#include "core/files/unicode_text.h"
#include "core/guide/manual.h"

namespace zanvel::guide {
namespace {

constexpr std::string_view kManualMessage =
    "Zanvel\u2019s manual. Choose a topic to read a section.";

std::string requested_topic(const nlohmann::json& args) {
  if (!args.is_object()) return {};
  const auto it = args.find("topic");
  if (it == args.end() || !it->is_string()) return {};
  return files::to_lower(files::trim_unicode(it->get_ref<const std::string&>()));
}

}  // namespace

nlohmann::json read_guide_section(const nlohmann::json& args) {
  const std::string topic = requested_topic(args);
  nlohmann::json topics = nlohmann::json::array();
  for (const ManualSection& section : manual_sections()) {
    if (section.topic == topic) {
      return nlohmann::json{{"guide", std::string(section.text)}, {"topic", topic}};
    }
    topics.push_back(std::string(section.topic));
  }
  return nlohmann::json{{"guide", std::string(kManualMessage)}, {"topics", std::move(topics)}};
}

}  // namespace zanvel::guide
