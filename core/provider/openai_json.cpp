#include "core/provider/openai_json.h"

#include <limits>

#include "core/json/writer.h"

namespace zanvel::provider::json_access {

const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

const std::string* string_member(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  return found != nullptr && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

const Json* object_member(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  return found != nullptr && found->is_object() ? found : nullptr;
}

const Json* array_member(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  return found != nullptr && found->is_array() ? found : nullptr;
}

const std::string* nonempty_string_member(const Json& value, std::string_view key) {
  const std::string* found = string_member(value, key);
  return found != nullptr && !found->empty() ? found : nullptr;
}

bool is_true(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  return found != nullptr && found->is_boolean() && found->get<bool>();
}

std::optional<std::int64_t> as_int64(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::string compact(const Json& value) { return json::write_compact(value); }

std::uint64_t saturating_increment(std::uint64_t counter) {
  return counter == std::numeric_limits<std::uint64_t>::max() ? counter : counter + 1;
}

}  // namespace zanvel::provider::json_access
