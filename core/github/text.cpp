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

const nlohmann::json* field(const nlohmann::json& item, std::string_view key) {
  if (!item.is_object()) return nullptr;
  const auto found = item.find(key);
  return found == item.end() ? nullptr : &*found;
}

const nlohmann::json* field_at(const nlohmann::json& item, std::initializer_list<std::string_view> keys) {
  const nlohmann::json* at = &item;
  for (const std::string_view key : keys) {
    at = field(*at, key);
    if (!at) return nullptr;
  }
  return at;
}

nlohmann::json copied(const nlohmann::json& item, std::string_view key, nlohmann::json fallback) {
  const nlohmann::json* found = field(item, key);
  return found ? *found : fallback;
}

// Object steps are walked without parsing the pointer into a path; a step into an array or an
// escaped name goes through json_pointer.
nlohmann::json copied_at(const nlohmann::json& item, const char* pointer, nlohmann::json fallback) {
  const std::string_view path(pointer);
  if (path.find('~') == std::string_view::npos && path.starts_with('/')) {
    const nlohmann::json* at = &item;
    std::size_t start = 1;
    while (at->is_object()) {
      const auto slash = path.find('/', start);
      at = field(*at, path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
      if (!at) return fallback;
      if (slash == std::string_view::npos) return *at;
      start = slash + 1;
    }
    if (!at->is_array()) return fallback;
  }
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
