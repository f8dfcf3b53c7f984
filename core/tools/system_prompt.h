// The system instruction of every model conversation (text chat and spoken), the one sentence
// that fixes the reply language, and the instruction of the drawing-program model. Pure
// functions over constant texts; safe to call from any thread, also several at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tools/declaration.h"

namespace zanvel::tools::declarations {

struct SystemPromptInput {
  // The app's language code, such as "en".
  std::string language = {};
  // The display name of the reply language.
  std::optional<std::string> language_name = {};
  // The name of the language to speak.
  std::optional<std::string> voice_language = {};
  // Who the user is and standing preferences.
  std::string core_memory = {};
  // Summaries of recent conversations in the memory store's order; written last to first.
  std::vector<std::string> recent_conversations = {};
  // One line per saved procedure.
  std::vector<std::string> procedures = {};
  // The current local date and time; used by the spoken variant only.
  std::string now = {};
  // A short text naming the displays, such as "1 display".
  std::string displays = {};
  // Further sections appended at the very end; empty ones are skipped.
  std::vector<std::string> extra_sections = {};
  HostPlatform platform = HostPlatform::Linux;
  // True for the text chat, false for a spoken conversation.
  bool text_chat = false;
};

enum class ReplyMode { Spoken, TextChat };

std::string build_system_prompt(const SystemPromptInput& input);

// Reads only `language`, `language_name` and `voice_language`.
std::string language_rule(const SystemPromptInput& input, ReplyMode mode);

// For a screen that fills the top width x height pixels of a 1000 x 1000 screenshot.
std::string draw_program_prompt(std::int32_t width, std::int32_t height);

}  // namespace zanvel::tools::declarations
