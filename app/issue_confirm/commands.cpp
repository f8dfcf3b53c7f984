#include "app/issue_confirm/commands.h"

#include <charconv>

#include "app/issue_confirm/issue_cards.h"

namespace zanvel::issue_confirm {
namespace {

using commands::CommandResult;

std::optional<std::uint64_t> card_number(std::string_view text) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

CommandResult get(std::shared_ptr<IssueCards> cards, std::string card) { return card_json(*cards, card); }

CommandResult answer(std::shared_ptr<IssueCards> cards, std::string card, bool open) {
  if (const auto number = card_number(card)) cards->answer(*number, open);
  return nullptr;
}

}  // namespace

CommandResult card_json(const IssueCards& cards, std::string_view card) {
  const auto number = card_number(card);
  const auto current = cards.current();
  if (!number || !current || current->id != *number) return nullptr;
  return nlohmann::ordered_json{
      {"repository", current->draft.repository}, {"title", current->draft.title}, {"body", current->draft.body}};
}

void add_issue_confirm_commands(commands::CommandTable& table) {
  const commands::State<IssueCards> cards{"cards"};
  table.add_inline("issue_confirm_get", get, cards, commands::Arg<std::string>{"card"});
  table.add_inline("issue_confirm_answer", answer, cards, commands::Arg<std::string>{"card"},
                   commands::Arg<bool>{"open"});
}

}  // namespace zanvel::issue_confirm
