// Vocabularies of the island's chat composer and prompt answers, as they cross between the
// island page and the core. Plain values; safe to copy between threads.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/json/describe.h"

namespace zanvel::records {

// The coding agent that the chat composer sends to instead of the assistant.
enum class ChatKind { Casual, Complex };

// How the user answers a coding agent's question: directly, or through the assistant.
enum class AskMode { Direct, AskZanvel };

// What the island page asks for: its own chat composer, or the dashboard.
enum class IslandAction { Chat, Dashboard };

// One answer of a prompt submission.
struct PromptAnswerPayload {
  std::vector<std::string> selected;  // labels of the options the user picked
  std::string text;                   // the user's own words

  friend bool operator==(const PromptAnswerPayload&, const PromptAnswerPayload&) = default;
};

// Question id to answer, ordered by id bytewise; a repeated id keeps its last answer.
using PromptAnswers = std::map<std::string, PromptAnswerPayload>;

constexpr auto describe_json(json::Tag<ChatKind>) { return json::choices<ChatKind>("casual", "complex"); }

constexpr auto describe_json(json::Tag<AskMode>) { return json::choices<AskMode>("direct", "askZanvel"); }

constexpr auto describe_json(json::Tag<IslandAction>) {
  return json::choices<IslandAction>("chat", "dashboard");
}

constexpr auto describe_json(json::Tag<PromptAnswerPayload>) {
  return json::record("PromptAnswerPayload", json::field("selected", &PromptAnswerPayload::selected),
                      json::field("text", &PromptAnswerPayload::text));
}

}  // namespace zanvel::records
