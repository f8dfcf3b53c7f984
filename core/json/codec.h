// Codec<T>: how one field type is read from text, read from a parsed value, written as text and
// turned into a value. This file holds the scalars (text, booleans, width-checked integers,
// floats) and any-values; container_codec.h the optionals, lists, sets and maps; record_codec.h
// and family_codec.h the declared types. Stateless; safe from any thread.
//
// Every Codec<T> offers:
//   static std::string expected();                           // wanted thing in "invalid type" errors
//   static bool read(TextCursor&, T&);                       // white space before the value skipped
//   template <class Json> static bool read(const Json&, T&, std::string& error);
//   static void write(std::string&, const T&);
//   static nlohmann::ordered_json to_json(const T&);
#pragma once

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/append.h"
#include "core/json/cursor.h"
#include "core/json/dom.h"
#include "core/json/record_error.h"

namespace zanvel::json {

template <class T>
struct Codec;

template <class T>
concept WidthInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                       !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                       !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

namespace detail {

// Skips white space and fails at the end of the text; true when a value follows.
inline bool value_follows(TextCursor& cursor) {
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.fail_eof("EOF while parsing a value");
  return true;
}

}  // namespace detail

template <>
struct Codec<std::string> {
  static std::string expected() { return "a string"; }
  static bool read(TextCursor& cursor, std::string& out) {
    if (!detail::value_follows(cursor)) return false;
    if (cursor.peek() != '"') return fail_invalid_type(cursor, expected());
    out.clear();
    return cursor.read_string(out);
  }
  template <class Json>
  static bool read(const Json& value, std::string& out, std::string& error) {
    if (!value.is_string()) {
      error = invalid_type(found_value(value), expected());
      return false;
    }
    out = value.template get<std::string>();
    return true;
  }
  static void write(std::string& out, const std::string& value) { append_string(out, value); }
  static nlohmann::ordered_json to_json(const std::string& value) { return value; }
};

template <>
struct Codec<bool> {
  static std::string expected() { return "a boolean"; }
  static bool read(TextCursor& cursor, bool& out) {
    if (!detail::value_follows(cursor)) return false;
    if (cursor.peek() == 't') return out = true, cursor.read_literal("true");
    if (cursor.peek() == 'f') return out = false, cursor.read_literal("false");
    return fail_invalid_type(cursor, expected());
  }
  template <class Json>
  static bool read(const Json& value, bool& out, std::string& error) {
    if (!value.is_boolean()) {
      error = invalid_type(found_value(value), expected());
      return false;
    }
    out = value.template get<bool>();
    return true;
  }
  static void write(std::string& out, bool value) { out += value ? "true" : "false"; }
  static nlohmann::ordered_json to_json(bool value) { return value; }
};

template <WidthInteger T>
struct Codec<T> {
  static std::string expected() { return fmt::format("{}{}", std::is_signed_v<T> ? 'i' : 'u', sizeof(T) * 8); }

  static bool read(TextCursor& cursor, T& out) {
    if (!detail::value_follows(cursor)) return false;
    const char c = cursor.peek();
    if (c != '-' && (c < '0' || c > '9')) return fail_invalid_type(cursor, expected());
    Number number;
    if (!cursor.read_number(number)) return false;
    std::string error;
    if (!from_number(number, out, error)) return cursor.fail_consumed(std::move(error));
    return true;
  }

  template <class Json>
  static bool read(const Json& value, T& out, std::string& error) {
    Number number;
    if (value.is_number_unsigned()) {
      number = {Number::Kind::Unsigned, 0, value.template get<std::uint64_t>(), 0};
    } else if (value.is_number_integer()) {
      number = {Number::Kind::Signed, value.template get<std::int64_t>(), 0, 0};
    } else if (value.is_number_float()) {
      number = {Number::Kind::Float, 0, 0, value.template get<double>()};
    } else {
      error = invalid_type(found_value(value), expected());
      return false;
    }
    return from_number(number, out, error);
  }

  static void write(std::string& out, T value) { append_integer(out, value); }
  static nlohmann::ordered_json to_json(T value) { return value; }

 private:
  static bool from_number(const Number& number, T& out, std::string& error) {
    bool fits = false;
    if (number.kind == Number::Kind::Signed) fits = std::in_range<T>(number.signed_value);
    if (number.kind == Number::Kind::Unsigned) fits = std::in_range<T>(number.unsigned_value);
    if (number.kind == Number::Kind::Float) {
      error = invalid_type(found_number(number), expected());
      return false;
    }
    if (!fits) {
      error = invalid_value(found_number(number), expected());
      return false;
    }
    out = number.kind == Number::Kind::Signed ? static_cast<T>(number.signed_value)
                                              : static_cast<T>(number.unsigned_value);
    return true;
  }
};

template <std::floating_point T>
struct Codec<T> {
  static std::string expected() { return sizeof(T) == 4 ? "f32" : "f64"; }
  static bool read(TextCursor& cursor, T& out) {
    if (!detail::value_follows(cursor)) return false;
    const char c = cursor.peek();
    if (c != '-' && (c < '0' || c > '9')) return fail_invalid_type(cursor, expected());
    Number number;
    if (!cursor.read_number(number)) return false;
    out = static_cast<T>(number.kind == Number::Kind::Float      ? number.float_value
                         : number.kind == Number::Kind::Signed ? static_cast<double>(number.signed_value)
                                                               : static_cast<double>(number.unsigned_value));
    return true;
  }
  template <class Json>
  static bool read(const Json& value, T& out, std::string& error) {
    if (!value.is_number()) {
      error = invalid_type(found_value(value), expected());
      return false;
    }
    out = static_cast<T>(value.template get<double>());
    return true;
  }
  static void write(std::string& out, T value) {
    if constexpr (sizeof(T) == 4) {
      append_float(out, value);
    } else {
      append_double(out, static_cast<double>(value));
    }
  }
  static nlohmann::ordered_json to_json(T value) { return static_cast<double>(value); }
};

// Any value, kept as it was written.
template <>
struct Codec<nlohmann::ordered_json> {
  static std::string expected() { return "any value"; }
  static bool read(TextCursor& cursor, nlohmann::ordered_json& out) {
    return read_value(cursor, out, DuplicateKeys::Refuse);
  }
  template <class Json>
  static bool read(const Json& value, nlohmann::ordered_json& out, std::string&) {
    out = copy(value);
    return true;
  }
  static void write(std::string& out, const nlohmann::ordered_json& value) { append_value(out, value); }
  static nlohmann::ordered_json to_json(const nlohmann::ordered_json& value) { return value; }

 private:
  static nlohmann::ordered_json copy(const nlohmann::ordered_json& value) { return value; }
  static nlohmann::ordered_json copy(const nlohmann::json& value) {
    if (value.is_object()) {
      auto object = nlohmann::ordered_json::object();
      for (auto it = value.begin(); it != value.end(); ++it) object[it.key()] = copy(it.value());
      return object;
    }
    if (value.is_array()) {
      auto array = nlohmann::ordered_json::array();
      for (const auto& item : value) array.push_back(copy(item));
      return array;
    }
    switch (value.type()) {
      case nlohmann::json::value_t::string: return value.get<std::string>();
      case nlohmann::json::value_t::boolean: return value.get<bool>();
      case nlohmann::json::value_t::number_integer: return value.get<std::int64_t>();
      case nlohmann::json::value_t::number_unsigned: return value.get<std::uint64_t>();
      case nlohmann::json::value_t::number_float: return value.get<double>();
      default: return nullptr;
    }
  }
};

}  // namespace zanvel::json
