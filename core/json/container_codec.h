// Codecs of the containers: optionals (absent is null), lists, sets (written in their own order,
// so choices come out in declared order) and text-keyed maps (bytewise key order, last repeat
// wins). Stateless; safe from any thread.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/json/codec.h"

namespace zanvel::json {
namespace detail {

// Reads "[" item, item... "]" handing each item to `take`.
template <class Item, class Take>
bool read_list(TextCursor& cursor, std::string_view expected, Take take) {
  if (!value_follows(cursor)) return false;
  if (cursor.peek() != '[') return fail_invalid_type(cursor, expected);
  cursor.advance();
  if (!cursor.open_level()) return false;
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.fail_eof("EOF while parsing a list");
  if (cursor.peek() != ']') {
    for (;;) {
      Item item{};
      if (!Codec<Item>::read(cursor, item)) return false;
      take(std::move(item));
      cursor.skip_whitespace();
      if (cursor.at_end()) return cursor.fail_eof("EOF while parsing a list");
      if (cursor.peek() == ']') break;
      if (cursor.peek() != ',') return cursor.fail_at_current("expected `,` or `]`");
      cursor.advance();
    }
  }
  cursor.advance();
  cursor.close_level();
  return true;
}

template <class Item, class Json, class Take>
bool read_list(const Json& value, std::string_view expected, std::string& error, Take take) {
  if (!value.is_array()) {
    error = invalid_type(found_value(value), expected);
    return false;
  }
  for (const auto& element : value) {
    Item item{};
    if (!Codec<Item>::read(element, item, error)) return false;
    take(std::move(item));
  }
  return true;
}

template <class Item, class Items>
void write_list(std::string& out, const Items& items) {
  out.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(',');
    first = false;
    Codec<Item>::write(out, item);
  }
  out.push_back(']');
}

template <class Item, class Items>
nlohmann::ordered_json list_to_json(const Items& items) {
  auto array = nlohmann::ordered_json::array();
  for (const auto& item : items) array.push_back(Codec<Item>::to_json(item));
  return array;
}

}  // namespace detail

// Absent is written as null; null reads as absent.
template <class T>
struct Codec<std::optional<T>> {
  static std::string expected() { return Codec<T>::expected(); }
  static bool read(TextCursor& cursor, std::optional<T>& out) {
    if (!detail::value_follows(cursor)) return false;
    if (cursor.peek() == 'n') {
      out.reset();
      return cursor.read_literal("null");
    }
    T value{};
    if (!Codec<T>::read(cursor, value)) return false;
    out = std::move(value);
    return true;
  }
  template <class Json>
  static bool read(const Json& value, std::optional<T>& out, std::string& error) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    T item{};
    if (!Codec<T>::read(value, item, error)) return false;
    out = std::move(item);
    return true;
  }
  static void write(std::string& out, const std::optional<T>& value) {
    if (value) {
      Codec<T>::write(out, *value);
    } else {
      out += "null";
    }
  }
  static nlohmann::ordered_json to_json(const std::optional<T>& value) {
    return value ? Codec<T>::to_json(*value) : nlohmann::ordered_json(nullptr);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string expected() { return "a sequence"; }
  static bool read(TextCursor& cursor, std::vector<T>& out) {
    out.clear();
    return detail::read_list<T>(cursor, expected(), [&](T&& item) { out.push_back(std::move(item)); });
  }
  template <class Json>
  static bool read(const Json& value, std::vector<T>& out, std::string& error) {
    out.clear();
    return detail::read_list<T>(value, expected(), error, [&](T&& item) { out.push_back(std::move(item)); });
  }
  static void write(std::string& out, const std::vector<T>& value) { detail::write_list<T>(out, value); }
  static nlohmann::ordered_json to_json(const std::vector<T>& value) { return detail::list_to_json<T>(value); }
};

// A set is written in its own order: for choices, the order in which they are declared.
template <class T>
struct Codec<std::set<T>> {
  static std::string expected() { return "a sequence"; }
  static bool read(TextCursor& cursor, std::set<T>& out) {
    out.clear();
    return detail::read_list<T>(cursor, expected(), [&](T&& item) { out.insert(std::move(item)); });
  }
  template <class Json>
  static bool read(const Json& value, std::set<T>& out, std::string& error) {
    out.clear();
    return detail::read_list<T>(value, expected(), error, [&](T&& item) { out.insert(std::move(item)); });
  }
  static void write(std::string& out, const std::set<T>& value) { detail::write_list<T>(out, value); }
  static nlohmann::ordered_json to_json(const std::set<T>& value) { return detail::list_to_json<T>(value); }
};

namespace detail {

// Walks the members of the object whose '{' is at the cursor, through its '}'. Once a member's
// key is read `check_key(key)` runs (false fails the reading, with the error it placed), then
// `read_value(key)` with the cursor at the value; it may move from `key`.
template <class CheckKey, class ReadValue>
bool read_members(TextCursor& cursor, const CheckKey& check_key, const ReadValue& read_value) {
  cursor.advance();
  if (!cursor.open_level()) return false;
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.fail_eof("EOF while parsing an object");
  std::string key;
  for (bool more = cursor.peek() != '}'; more;) {
    if (cursor.peek() != '"') return cursor.fail_at_current("key must be a string");
    key.clear();
    if (!cursor.read_string(key)) return false;
    if (!check_key(key)) return false;
    cursor.skip_whitespace();
    if (cursor.at_end()) return cursor.fail_eof("EOF while parsing an object");
    if (cursor.peek() != ':') return cursor.fail_at_current("expected `:`");
    cursor.advance();
    if (!read_value(key)) return false;
    cursor.skip_whitespace();
    if (cursor.at_end()) return cursor.fail_eof("EOF while parsing an object");
    more = cursor.peek() != '}';
    if (!more) break;
    if (cursor.peek() != ',') return cursor.fail_at_current("expected `,` or `}`");
    cursor.advance();
    cursor.skip_whitespace();
    if (cursor.at_end()) return cursor.fail_eof("EOF while parsing an object");
  }
  cursor.advance();
  cursor.close_level();
  return true;
}

}  // namespace detail

// Text-keyed map: keys in bytewise order; a key given twice keeps its last value.
template <class T>
struct Codec<std::map<std::string, T>> {
  using Map = std::map<std::string, T>;
  static std::string expected() { return "a map"; }

  static bool read(TextCursor& cursor, Map& out) {
    out.clear();
    if (!detail::value_follows(cursor)) return false;
    if (cursor.peek() != '{') return fail_invalid_type(cursor, expected());
    const auto any_key = [](const std::string&) { return true; };
    const auto read_item = [&](std::string& key) {
      T item{};
      if (!Codec<T>::read(cursor, item)) return false;
      out.insert_or_assign(std::move(key), std::move(item));
      return true;
    };
    return detail::read_members(cursor, any_key, read_item);
  }

  template <class Json>
  static bool read(const Json& value, Map& out, std::string& error) {
    out.clear();
    if (!value.is_object()) {
      error = invalid_type(found_value(value), expected());
      return false;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
      T item{};
      if (!Codec<T>::read(it.value(), item, error)) return false;
      out.insert_or_assign(it.key(), std::move(item));
    }
    return true;
  }

  static void write(std::string& out, const Map& value) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, item] : value) {
      if (!first) out.push_back(',');
      first = false;
      append_string(out, key);
      out.push_back(':');
      Codec<T>::write(out, item);
    }
    out.push_back('}');
  }

  static nlohmann::ordered_json to_json(const Map& value) {
    auto object = nlohmann::ordered_json::object();
    for (const auto& [key, item] : value) object[key] = Codec<T>::to_json(item);
    return object;
  }
};

}  // namespace zanvel::json
