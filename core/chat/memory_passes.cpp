#include "core/chat/memory_passes.h"

#include <fmt/format.h>

#include "core/files/unicode_text.h"
#include "core/log/log.h"
#include "core/provider/model_reply.h"
#include "core/util/text.h"

namespace zanvel::chat::memory_passes {
namespace {

constexpr std::size_t kExtractionNotes = 40;
constexpr std::size_t kConsolidationNotes = 120;
constexpr std::size_t kExchangeTextChars = 4000;
constexpr std::size_t kTranscriptTailChars = 12000;

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace

nlohmann::json build_request(std::string_view system, std::string_view user) {
  return {{"contents", nlohmann::json::array({{{"role", "user"}, {"parts", {{{"text", user}}}}}})},
          {"systemInstruction", {{"parts", {{{"text", system}}}}}},
          {"generationConfig", {{"responseMimeType", "application/json"}}}};
}

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> ask_memory_model(PassModel& model,
                                                                                    std::string system,
                                                                                    std::string user) {
  auto reply = co_await model.generate(std::string(kMemoryModel), build_request(system, user));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  if (auto failure = provider::model::error_message(*reply, kMemoryModel)) {
    co_return std::unexpected(failure->message());
  }
  const std::string text = provider::model::content_text(provider::model::first_candidate_content(*reply));
  auto object = provider::model::parse_json_reply(text);
  if (!object || !object->is_object()) co_return std::unexpected(std::string("the memory model gave no JSON object"));
  co_return std::move(*object);
}

std::string extraction_system_text() {
  const std::vector<std::string> lines = {
      "You maintain long-term memory for Zanvel, a voice and chat assistant on the user's PC.",
      "From one exchange, extract only durable items that would change how Zanvel acts in a future conversation:",
      "facts about the user, preferences, procedures (which app/steps accomplished a task), or key people they "
      "mention.",
      "Learn about the user only from what the user said or did. Zanvel's reply is not evidence about the user: she "
      "can mishear or answer in the wrong language. Never save something that appears only in Zanvel's reply, such "
      "as what she looked up, read on the screen or explained.",
      "The user's words are often speech-to-text. When a name, product or number looks misheard or garbled, skip the "
      "item instead of saving it literally.",
      "Skip a request to build or change Zanvel itself (a new feature, a bug, a design idea): that is work for an "
      "agent, not a fact about the user. How the user wants Zanvel to behave with them is still a preference.",
      "Skip a person who is only named in a question. Save a procedure only when the listed actions show two or more "
      "steps that are not obvious; opening an app by name is never a procedure, and never add steps the actions do "
      "not show.",
      "Ignore small talk, jokes and test answers, one-off requests, transient testing remarks, and anything already "
      "in core memory or stored notes.",
      "Return JSON: {\"memories\":[{\"kind\":\"fact|preference|procedure|person\",\"title\":\"the note's point as a "
      "short claim, 3-8 words, e.g. 'Prefers a casual tone'\",\"text\":\"one self-contained sentence\"}]}.",
      "Return an empty list when nothing is worth keeping. Most exchanges contain nothing worth keeping.",
  };
  return join(lines, "\n");
}

std::string extraction_user_text(const std::vector<MemoryItem>& notes, std::string_view core,
                                 std::string_view user_text, std::string_view reply_text,
                                 const std::vector<std::string>& actions) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < notes.size() && i < kExtractionNotes; ++i) {
    lines.push_back(fmt::format("- [{}] {}: {}", notes[i].kind, notes[i].title, notes[i].text));
  }
  return fmt::format("Core memory:\n{}\n\nAlready stored:\n{}\n\nExchange:\nUser: {}\nActions taken: {}\nZanvel: {}",
                     core, join(lines, "\n"), files::first_chars(user_text, kExchangeTextChars), join(actions, "; "),
                     files::first_chars(reply_text, kExchangeTextChars));
}

std::string consolidation_system_text() {
  const std::vector<std::string> lines = {
      "You run the end-of-conversation memory pass for Zanvel on the user's PC.",
      "Return JSON: {\"summary\": string, \"delete\": [{\"id\": string, \"duplicate_of\": string}], \"rewrite\": "
      "[{\"id\": string, \"title\": string, \"text\": string}]}.",
      "Facts about the user come only from what the user said or did, never from Zanvel's own replies.",
      "summary: one to two concrete sentences on what happened, so Zanvel can pick up next time.",
      "Stored notes are the source of truth unless this conversation shows one is wrong (for example the user "
      "corrected Zanvel). Core memory is shown for context only: you cannot change it, and you never delete a note "
      "just because core memory mentions it.",
      "delete: exact duplicate note ids, naming the id that stays in duplicate_of; or notes this conversation shows "
      "are wrong, with duplicate_of \"\". Usually empty.",
      "rewrite: notes that should be merged or corrected, using their exact id (e.g. \"notes/foo.md\"). A title "
      "states the note's point as a short claim (\"Prefers a casual tone\", not \"Tone preference\"); retitle notes "
      "whose title does not.",
  };
  return join(lines, "\n");
}

std::string consolidation_user_text(const std::vector<MemoryItem>& notes, std::string_view core,
                                    std::string_view transcript) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < notes.size() && i < kConsolidationNotes; ++i) {
    lines.push_back(fmt::format("{} [{}] {}: {}", notes[i].id, notes[i].kind, notes[i].title, notes[i].text));
  }
  return fmt::format("Core memory:\n{}\n\nStored notes (id [kind] title: text):\n{}\n\nConversation transcript:\n{}",
                     core, join(lines, "\n"), files::last_chars(transcript, kTranscriptTailChars));
}

boost::asio::awaitable<void> extract_exchange(MemoryStore& store, PassModel& model, std::string user_text,
                                              std::string reply_text, std::vector<std::string> actions) {
  if (files::count_chars(user_text) + files::count_chars(reply_text) <= 12) co_return;
  const std::string user = extraction_user_text(store.list_items(), store.read_core(), user_text, reply_text, actions);
  auto reply = co_await ask_memory_model(model, extraction_system_text(), user);
  if (!reply) {
    log::write_line("memory: learning failed: " + reply.error());
    co_return;
  }
  const auto memories = reply->find("memories");
  if (memories == reply->end() || !memories->is_array()) co_return;
  for (const auto& item : *memories) {
    if (!item.is_object() || !item.contains("text") || !item["text"].is_string()) continue;
    const std::string text = item["text"].get<std::string>();
    const std::string kind = item.contains("kind") && item["kind"].is_string() ? item["kind"].get<std::string>() : "fact";
    std::optional<std::string> title;
    if (item.contains("title") && item["title"].is_string()) title = item["title"].get<std::string>();
    if (store.remember(kind, text, std::move(title), MemoryShelf::Inbox)) {
      log::write_line("memory: learned " + text + " (inbox)");
    }
  }
}

boost::asio::awaitable<void> consolidate_session(MemoryStore& store, PassModel& model, std::string transcript,
                                                 const ApplySessionReply& apply) {
  const std::string_view trimmed = util::trim_whitespace(transcript);
  if (files::count_chars(trimmed) < 21) co_return;
  std::vector<MemoryItem> notes;
  for (auto& note : store.list_items()) {
    if (note.kind != "meeting") notes.push_back(std::move(note));
  }
  const std::string user = consolidation_user_text(notes, store.read_core(), trimmed);
  auto reply = co_await ask_memory_model(model, consolidation_system_text(), user);
  if (!reply) {
    log::write_line("memory: consolidation failed: " + reply.error());
    co_return;
  }
  apply(*reply, notes);
  log::write_line("memory: consolidated session");
}

}  // namespace zanvel::chat::memory_passes
