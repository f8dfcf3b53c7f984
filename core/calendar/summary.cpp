#include "core/calendar/summary.h"

#include <array>

#include "core/files/regex.h"
#include "core/files/unicode_text.h"

namespace zanvel::calendar::summary {
namespace {

// Compiled on first use; a pattern that does not compile leaves its step out.
const std::optional<files::Regex>& pattern(std::size_t which) {
  static const std::array<std::optional<files::Regex>, 5> patterns = {
      files::Regex::compile(R"((?is)<(script|style|noscript|svg)[^>]*>[\s\S]*?</(script|style|noscript|svg)>)"),
      files::Regex::compile(R"((?i)<br\s*/?>|</p>|</div>|</li>|</h[1-6]>)"),
      files::Regex::compile(R"(<[^>]+>)"),
      files::Regex::compile(R"([ \t]+)"),
      files::Regex::compile(R"(\s*\n\s*\n\s*)"),
  };
  return patterns[which];
}

std::string replaced(std::string text, std::size_t which, std::string_view by) {
  const auto& regex = pattern(which);
  if (!regex) return text;
  return regex->replace_all(text, by);
}

std::string replace_text(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  while (true) {
    const auto at = text.find(from);
    out += text.substr(0, at);
    if (at == std::string_view::npos) return out;
    out += to;
    text.remove_prefix(at + from.size());
  }
}

std::string text_of(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
  return object[key].get<std::string>();
}

bool is_true(const Json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_boolean() && object[key].get<bool>();
}

std::string name_part(const Json& person) {
  const std::string email = text_of(person, "email");
  if (person.is_object() && person.contains("displayName") && person["displayName"].is_string()) {
    return person["displayName"].get<std::string>() + " (" + email + ")";
  }
  return email;
}

std::string reply_word(const Json& guest) {
  const std::string status = text_of(guest, "responseStatus");
  if (status == "accepted" || status == "declined") return status;
  if (status == "tentative") return "maybe";
  return "no reply";
}

std::optional<std::string> call_link(const Json& event) {
  if (event.contains("hangoutLink") && event["hangoutLink"].is_string()) return event["hangoutLink"].get<std::string>();
  const auto& data = event.contains("conferenceData") ? event["conferenceData"] : Json();
  if (!data.is_object() || !data.contains("entryPoints") || !data["entryPoints"].is_array()) return std::nullopt;
  for (const auto& entry : data["entryPoints"]) {
    if (text_of(entry, "entryPointType") == "video" && entry.contains("uri") && entry["uri"].is_string()) {
      return entry["uri"].get<std::string>();
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<Json> guests(const Json& event) {
  std::vector<Json> listed;
  if (!event.is_object() || !event.contains("attendees") || !event["attendees"].is_array()) return listed;
  for (const auto& attendee : event["attendees"]) {
    if (is_true(attendee, "self") || is_true(attendee, "resource")) continue;
    listed.push_back(attendee);
  }
  return listed;
}

bool has_guest(const Json& event, std::string_view text) {
  for (const auto& guest : guests(event)) {
    if (files::to_lower(text_of(guest, "email")).find(text) != std::string::npos) return true;
    if (files::to_lower(text_of(guest, "displayName")).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string html_to_text(std::string_view html) {
  std::string text = replaced(std::string(html), 0, "");
  text = replaced(std::move(text), 1, "\n");
  text = replaced(std::move(text), 2, "");
  text = replace_text(text, "&nbsp;", " ");
  text = replace_text(text, "&lt;", "<");
  text = replace_text(text, "&gt;", ">");
  text = replace_text(text, "&quot;", "\"");
  text = replace_text(text, "&#39;", "'");
  text = replace_text(text, "&amp;", "&");
  text = replaced(std::move(text), 3, " ");
  text = replaced(std::move(text), 4, "\n\n");
  return std::string(files::trim_unicode(text));
}

Json describe_event(const Json& event, const std::string& account, event::Zone zone,
                    const std::optional<LastEvent>& last) {
  Json out = Json::object();
  out["id"] = text_of(event, "id");
  out["account"] = account;
  out["title"] = event.is_object() && event.contains("summary") && event["summary"].is_string()
                     ? event["summary"].get<std::string>()
                     : std::string("(no title)");
  if (const auto span = event::timed_span(event, zone)) {
    out["when"] = event::span_text(span->start, span->end, span->zone);
    out["minutes"] = std::chrono::duration_cast<std::chrono::seconds>(span->end - span->start).count() / 60;
  } else {
    const Json start = event.is_object() && event.contains("start") ? event["start"] : Json();
    out["when"] = "all day " + text_of(start, "date");
  }
  Json guest_texts = Json::array();
  for (const auto& guest : guests(event)) {
    guest_texts.push_back(name_part(guest) + ", " + reply_word(guest) + (is_true(guest, "organizer") ? ", organizer" : ""));
  }
  if (!guest_texts.empty()) out["guests"] = std::move(guest_texts);
  if (event.is_object() && event.contains("organizer")) {
    const auto& organizer = event["organizer"];
    if (organizer.is_object() && !is_true(organizer, "self") && organizer.contains("email") &&
        organizer["email"].is_string()) {
      out["organizer"] = name_part(organizer);
    }
  }
  if (const std::string location = text_of(event, "location"); !location.empty()) out["location"] = location;
  if (event.is_object()) {
    if (auto link = call_link(event)) out["call_link"] = *link;
  }
  if (event.is_object() && event.contains("description") && event["description"].is_string()) {
    std::string text = html_to_text(event["description"].get_ref<const std::string&>());
    if (files::count_chars(text) > kDescriptionChars) {
      text = std::string(files::first_chars(text, kDescriptionChars)) + "\u2026";
    }
    if (!text.empty()) out["description"] = text;
  }
  if (last && last->id == out["id"] && last->account == account) out["last_touched"] = true;
  return out;
}

}  // namespace zanvel::calendar::summary
