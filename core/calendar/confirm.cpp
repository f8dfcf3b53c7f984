#include "core/calendar/confirm.h"

#include <algorithm>

#include "core/calendar/accounts.h"
#include "core/connections/consent.h"
#include "core/files/unicode_text.h"

namespace zanvel::calendar {
namespace {

using Json = nlohmann::json;

std::string spoken_question(const std::string& question, const std::vector<std::string>& guests) {
  if (guests.empty()) return question;
  std::string names;
  for (const auto& guest : guests) names += (names.empty() ? "" : ", ") + guest;
  return question + " " + names + (guests.size() == 1 ? " is" : " are") + " on it: send them an email about it?";
}

Json asking(const std::string& question, bool with_guests) {
  return Json{{"status_note", "Not done yet."},
              {"ask", question},
              {"next", std::string("Say the question, wait for the user's answer, and only if they say yes call again "
                                   "with exactly the same arguments") +
                           (with_guests ? " plus notify set to their answer about emailing" : "") + "."}};
}

}  // namespace

std::string action_key(std::string_view action, const Json& args) {
  std::string key = std::string(action) + " ";
  if (!args.is_object()) return key;
  std::vector<std::string> names;
  for (const auto& [name, value] : args.items()) {
    if (name != "notify") names.push_back(name);
  }
  std::ranges::sort(names);
  bool first = true;
  for (const auto& name : names) {
    if (!first) key += '|';
    first = false;
    key += name + "=" + args[name].dump();
  }
  return key;
}

std::string calendar_label(CalendarContext& context, const std::string& written) {
  const auto connected = oauth::connected_accounts(context);
  if (connected.size() < 2) return {};
  const std::string account = files::to_lower(written);
  const std::string domain = domain_of(account);
  const auto same_domain = std::ranges::count_if(connected, [&](const std::string& other) {
    return other != account && domain_of(other) == domain;
  });
  return ", on your " + (same_domain > 0 ? account : domain) + " calendar";
}

std::optional<bool> notify_arg(const Json& args) {
  if (!args.is_object() || !args.contains("notify") || !args["notify"].is_boolean()) return std::nullopt;
  return args["notify"].get<bool>();
}

std::optional<Json> confirm_gate(CalendarContext& context, const std::string& key, const std::string& question,
                                 const std::vector<std::string>& guests, std::optional<bool> notify) {
  const std::string language = context.language();
  const std::string spoken = connections::consent_question(spoken_question(question, guests), language);
  const std::lock_guard lock(context.mutex);
  const auto now = context.clock();
  const agent::UserTurn turn = context.last_user_turn ? context.last_user_turn->latest() : agent::UserTurn{};
  if (connections::consent_confirms(context.state.pending, key, turn, now, language)) {
    if (!guests.empty() && !notify) {
      return Json{{"error", "Not done: the event has guests. Ask: " + spoken + " Then call again with notify."}};
    }
    context.state.pending.reset();
    return std::nullopt;
  }
  context.state.pending = connections::ConsentAsk{key, now, turn.conversation};
  return asking(spoken, !guests.empty());
}

}  // namespace zanvel::calendar
