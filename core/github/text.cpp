#include "core/github/text.h"

#include <charconv>

#include "core/files/unicode_text.h"

namespace zanvel::github {

std::string arg_text(const nlohmann::json& arguments, std::string_view key) {
  if (!arguments.is_object()) return {};
  const auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_string()) return {};
  return std::string(files::trim_unicode(found->get_ref<const std::string&>()));
}

std::string clip(std::string_view text, std::size_t limit) {
  if (files::count_chars(text) <= limit) return std::string(text);
  return std::string(files::first_chars(text, limit)) + "\u2026";
}

std::vector<std::string> label_names(const nlohmann::json& item) {
  std::vector<std::string> names;
  if (!item.is_object()) return names;
  const auto labels = item.find("labels");
  if (labels == item.end() || !labels->is_array()) return names;
  for (const auto& label : *labels) {
    if (!label.is_object()) continue;
    const auto name = label.find("name");
    if (name != label.end() && name->is_string()) names.push_back(name->get<std::string>());
  }
  return names;
}

nlohmann::json copied(const nlohmann::json& item, std::string_view key, nlohmann::json fallback) {
  if (!item.is_object()) return fallback;
  const auto found = item.find(key);
  return found == item.end() ? fallback : *found;
}

nlohmann::json copied_at(const nlohmann::json& item, const char* pointer, nlohmann::json fallback) {
  const nlohmann::json::json_pointer at(pointer);
  if (!item.contains(at)) return fallback;
  return item.at(at);
}

std::optional<std::uint64_t> number_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace zanvel::github
