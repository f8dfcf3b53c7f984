#include "core/json/reader.h"

#include <iterator>
#include <span>
#include <utility>

#include "core/json/cursor.h"
#include "core/json/dom.h"
#include "core/json/member_stack.h"
#include "core/json/tree_walk.h"

namespace zanvel::json {
namespace {

// The scalars and arrays of both nlohmann trees.
template <class Json>
class NlohmannValues {
 public:
  using Value = Json;

  void set_null(Json& out) { out = nullptr; }
  void set_boolean(Json& out, bool value) { out = value; }

  void set_number(Json& out, const Number& number) {
    switch (number.kind) {
      case Number::Kind::Signed: out = static_cast<typename Json::number_integer_t>(number.signed_value); break;
      case Number::Kind::Unsigned: out = static_cast<typename Json::number_unsigned_t>(number.unsigned_value); break;
      case Number::Kind::Float: out = number.float_value; break;
    }
  }

  typename Json::string_t& string_buffer(Json& out) {
    out = typename Json::string_t();
    return *out.template get_ptr<typename Json::string_t*>();
  }
  void string_read(Json&) {}

  // Moves the items into an array of their exact size.
  void set_array(Json& out, std::span<Json> items) {
    out = Json::array();
    auto& array = *out.template get_ptr<typename Json::array_t*>();
    array.reserve(items.size());
    std::move(items.begin(), items.end(), std::back_inserter(array));
  }

  void set_empty_object(Json& out) { out = Json::object(); }

};

struct OrderedMember {
  std::string key;
  nlohmann::ordered_json value;
};

// Members collect on the member stack and are moved into place at "}", so a key is never copied
// and never searched for in the object itself.
class OrderedTree : public NlohmannValues<nlohmann::ordered_json> {
 public:
  using Object = MemberStack<OrderedMember>::Object;
  // A member already there, or the key of a new one; its value.
  struct Place {
    std::size_t existing;
    std::string key;
    Value value;
    bool duplicate;
  };

  Object open_object(Value&) { return members_.open(); }

  static std::string& key_buffer(Place& place) { return place.key; }

  void place_key(Object& object, Place& place) {
    place.existing = members_.find(object, place.key);
    place.duplicate = place.existing != kNoMember;
  }

  static Value& member_value(Place& place) { return place.value; }

  void set_member(Object& object, Place& place) {
    if (place.duplicate) {
      members_.at(place.existing).value = std::move(place.value);
    } else {
      members_.add(object, std::move(place.key), std::move(place.value));
    }
  }

  void close_object(Value& out, Object& object, bool whole) {
    if (whole) {
      out = Value::object();
      // The keys are distinct already: append without the map's search.
      auto& storage = static_cast<Value::object_t::Container&>(*out.get_ptr<Value::object_t*>());
      const auto members = members_.members_of(object);
      storage.reserve(members.size());
      for (OrderedMember& member : members) storage.emplace_back(std::move(member.key), std::move(member.value));
    }
    members_.close(object);
  }

 private:
  MemberStack<OrderedMember> members_;
};

// Members go straight into the object's map, which finds the duplicates.
class SortedTree : public NlohmannValues<nlohmann::json> {
 public:
  using Object = Value::object_t*;
  struct Place {
    Value::object_t::iterator slot;
    bool duplicate = false;
  };

  Object open_object(Value& out) {
    out = Value::object();
    return out.get_ptr<Value::object_t*>();
  }

  std::string& key_buffer(Place&) {
    key_.clear();
    return key_;
  }

  // try_emplace leaves the key as it is when it is there already.
  void place_key(Object& object, Place& place) {
    auto [slot, inserted] = object->try_emplace(std::move(key_));
    place.slot = slot;
    place.duplicate = !inserted;
  }

  static Value& member_value(Place& place) { return place.slot->second; }
  static void set_member(Object&, Place&) {}

  static void close_object(Value&, Object&, bool) {}

 private:
  std::string key_;
};

template <class Tree>
std::expected<typename Tree::Value, ReadError> parse_text(std::string_view text, ParseOptions options) {
  TextCursor cursor(text, options.max_depth);
  TreeWalk<Tree> walk(cursor, options.duplicates);
  typename Tree::Value document;
  if (!walk.text(document)) return std::unexpected(cursor.take_error());
  return document;
}

}  // namespace

bool read_value(TextCursor& cursor, nlohmann::ordered_json& out, DuplicateKeys duplicates) {
  return TreeWalk<OrderedTree>(cursor, duplicates).value(out);
}

bool read_value(TextCursor& cursor, nlohmann::json& out, DuplicateKeys duplicates) {
  return TreeWalk<SortedTree>(cursor, duplicates).value(out);
}

std::expected<nlohmann::ordered_json, ReadError> parse_ordered(std::string_view text, ParseOptions options) {
  return parse_text<OrderedTree>(text, options);
}

std::expected<nlohmann::json, ReadError> parse_sorted(std::string_view text, ParseOptions options) {
  return parse_text<SortedTree>(text, options);
}

}  // namespace zanvel::json
