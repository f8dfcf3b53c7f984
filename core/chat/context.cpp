#include "core/chat/context.h"

#include <ctime>

#include "core/settings/settings_store.h"
#include "core/tools/system_prompt.h"
#include "core/util/text.h"

namespace zanvel::chat {
namespace {

std::string local_time_text(std::chrono::system_clock::time_point when, const char* format) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char buffer[128];
  const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, length);
}

std::vector<std::string> procedure_lines(MemoryStore& memory) {
  std::vector<std::string> lines;
  for (const auto& item : memory.list_items()) {
    if (lines.size() == kPersonaProcedures) break;
    if (item.kind == "procedure") lines.push_back(item.title + ": " + item.text);
  }
  return lines;
}

}  // namespace

std::string chat_persona(MemoryStore& memory, const settings::SettingsStore* settings,
                         const std::optional<ChatProject>& project, std::chrono::system_clock::time_point now) {
  tools::declarations::SystemPromptInput input;
  input.language = "en";
  if (settings) {
    if (auto language = settings->get_string("zanvel.language")) input.language = *language;
  }
  input.core_memory = memory.read_core();
  input.recent_conversations = memory.recent_sessions(kPersonaSessions);
  input.procedures = procedure_lines(memory);
  input.now = local_time_text(now, "%A, %B %-d, %Y");
  input.displays = "1 display";
  input.platform = tools::declarations::HostPlatform::Linux;
  input.text_chat = true;
  std::string persona = tools::declarations::build_system_prompt(input);
  if (project) {
    persona += "\n\nProject picked in the chat: " + project->name + " at " + project->path +
               ". Use it as the folder for hand_off_task unless the user names another project.";
  }
  return persona;
}

std::string now_part_text(std::chrono::system_clock::time_point now) {
  return "[Now: " + local_time_text(now, "%A, %B %-d, %Y at %H:%M") + "]";
}

std::shared_ptr<RecallSets::Recalled> RecallSets::set_for(std::string_view chat_id) {
  std::lock_guard lock(mutex_);
  auto found = sets_.find(chat_id);
  if (found == sets_.end()) found = sets_.emplace(std::string(chat_id), std::make_shared<Recalled>()).first;
  return found->second;
}

std::vector<nlohmann::json> RecallSets::context_parts(MemoryStore& memory, std::string_view chat_id,
                                                      std::string_view latest_user_text,
                                                      std::chrono::system_clock::time_point now) {
  const auto recalled = set_for(chat_id);
  std::string text = now_part_text(now);
  if (!util::trim_whitespace(latest_user_text).empty()) {
    std::lock_guard lock(recalled->mutex);
    const std::string block =
        memory.recalled_memory_block(latest_user_text, recalled->notes, kRecalledNotesPerTurn, LinkedNotes::Chance);
    if (!block.empty()) text += "\n" + block;
  }
  return {nlohmann::json{{"text", text}}};
}

void RecallSets::forget(std::string_view chat_id) {
  std::lock_guard lock(mutex_);
  if (const auto found = sets_.find(chat_id); found != sets_.end()) sets_.erase(found);
}

bool RecallSets::contains(std::string_view chat_id) const {
  std::lock_guard lock(mutex_);
  return sets_.find(chat_id) != sets_.end();
}

}  // namespace zanvel::chat
