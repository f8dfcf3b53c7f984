#include "core/agent_bridge/questions.h"

#include "core/files/unicode_text.h"

namespace zanvel::agent_bridge {
namespace {

std::string text_member(const Json& object, const char* name) {
  auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string trimmed_member(const Json& object, const char* name) {
  return std::string(files::trim_unicode(text_member(object, name)));
}

bool multi_select(const Json& element) {
  for (const char* name : {"multi_select", "multiSelect"}) {
    auto found = element.find(name);
    if (found != element.end()) {
      return found->is_boolean() && found->get<bool>();
    }
  }
  return false;
}

std::vector<PromptOption> options(const Json& element) {
  std::vector<PromptOption> result;
  auto found = element.find("options");
  if (found == element.end() || !found->is_array()) {
    return result;
  }
  for (const Json& option : *found) {
    if (!option.is_object()) {
      continue;
    }
    std::string label = trimmed_member(option, "label");
    if (!label.empty()) {
      result.push_back({std::move(label), trimmed_member(option, "description")});
    }
  }
  return result;
}

}  // namespace

std::vector<PromptQuestion> parse_questions(const Json& elements) {
  std::vector<PromptQuestion> questions;
  if (!elements.is_array()) {
    return questions;
  }
  std::size_t position = 0;
  for (const Json& element : elements) {
    ++position;
    if (!element.is_object()) {
      continue;
    }
    std::string text = trimmed_member(element, "question");
    if (text.empty()) {
      continue;
    }
    std::string id = text_member(element, "id");
    std::string header = text_member(element, "header");
    questions.push_back({id.empty() ? "q" + std::to_string(position) : id,
                         header.empty() ? "Question " + std::to_string(position) : header, std::move(text),
                         options(element), multi_select(element)});
  }
  return questions;
}

}  // namespace zanvel::agent_bridge
