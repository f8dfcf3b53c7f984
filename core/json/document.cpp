#include "core/json/document.h"

namespace zanvel::json {

double Value::as_double() const {
  switch (kind_) {
    case Kind::Signed: return static_cast<double>(signed_);
    case Kind::Unsigned: return static_cast<double>(unsigned_);
    case Kind::Float: return float_;
    default: return 0;
  }
}

std::span<const Value> Value::items() const {
  if (kind_ != Kind::Array) return {};
  return {item_array_, size_};
}

std::span<const Member> Value::members() const {
  if (kind_ != Kind::Object) return {};
  return {member_array_, size_};
}

const Value* Value::find(std::string_view key) const {
  for (const Member& member : members()) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

nlohmann::ordered_json to_ordered_json(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Boolean: return value.as_boolean();
    case Value::Kind::Signed: return value.as_signed();
    case Value::Kind::Unsigned: return value.as_unsigned();
    case Value::Kind::Float: return value.as_double();
    case Value::Kind::String: return std::string(value.as_string());
    case Value::Kind::Array: {
      auto out = nlohmann::ordered_json::array();
      auto& items = *out.get_ptr<nlohmann::ordered_json::array_t*>();
      items.reserve(value.items().size());
      for (const Value& item : value.items()) items.push_back(to_ordered_json(item));
      return out;
    }
    case Value::Kind::Object: {
      auto out = nlohmann::ordered_json::object();
      // Keys are distinct already: append without the map's search.
      auto& storage = static_cast<nlohmann::ordered_json::object_t::Container&>(
          *out.get_ptr<nlohmann::ordered_json::object_t*>());
      storage.reserve(value.members().size());
      for (const Member& member : value.members()) {
        storage.emplace_back(std::string(member.key), to_ordered_json(member.value));
      }
      return out;
    }
  }
  return nullptr;
}

}  // namespace zanvel::json
