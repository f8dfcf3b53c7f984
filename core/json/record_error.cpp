#include "core/json/record_error.h"

#include <fmt/format.h>

#include "core/json/append.h"

namespace zanvel::json {
namespace {

std::string format_float(double value) {
  std::string text;
  append_double(text, value);
  return text;
}

template <class Json>
std::string found_any(const Json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::string:
      return found_string(*value.template get_ptr<const typename Json::string_t*>());
    case nlohmann::json::value_t::boolean: return found_boolean(value.template get<bool>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", value.template get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.template get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", format_float(value.template get<double>()));
    case nlohmann::json::value_t::binary: return "byte array";
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: break;
  }
  return "null";
}

}  // namespace

std::string found_string(std::string_view text) {
  std::string quoted = "string \"";
  for (const char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          quoted += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        } else {
          quoted.push_back(c);
        }
    }
  }
  quoted.push_back('"');
  return quoted;
}

std::string found_number(const Number& number) {
  switch (number.kind) {
    case Number::Kind::Signed: return fmt::format("integer `{}`", number.signed_value);
    case Number::Kind::Unsigned: return fmt::format("integer `{}`", number.unsigned_value);
    case Number::Kind::Float: break;
  }
  return fmt::format("floating point `{}`", format_float(number.float_value));
}

std::string found_boolean(bool value) { return fmt::format("boolean `{}`", value); }

std::string found_value(const nlohmann::ordered_json& value) { return found_any(value); }
std::string found_value(const nlohmann::json& value) { return found_any(value); }

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t count, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", count, expected);
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

std::string unknown_variant(std::string_view value, std::span<const std::string_view> allowed) {
  std::string message = fmt::format("unknown variant `{}`, expected ", value);
  if (allowed.empty()) return message + "nothing";
  if (allowed.size() == 1) return message + fmt::format("`{}`", allowed[0]);
  if (allowed.size() == 2) return message + fmt::format("`{}` or `{}`", allowed[0], allowed[1]);
  message += "one of ";
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    if (i > 0) message += ", ";
    message += fmt::format("`{}`", allowed[i]);
  }
  return message;
}

bool fail_invalid_type(TextCursor& cursor, std::string_view expected) {
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.fail_eof("EOF while parsing a value");
  std::string found;
  switch (cursor.peek()) {
    case '{': return cursor.fail_at_current(invalid_type("map", expected));
    case '[': return cursor.fail_at_current(invalid_type("sequence", expected));
    case '"': {
      std::string text;
      if (!cursor.read_string(text)) return false;
      found = found_string(text);
      break;
    }
    case 't':
    case 'f': {
      const bool value = cursor.peek() == 't';
      if (!cursor.read_literal(value ? "true" : "false")) return false;
      found = found_boolean(value);
      break;
    }
    case 'n':
      if (!cursor.read_literal("null")) return false;
      found = "null";
      break;
    default: {
      const char c = cursor.peek();
      if (c != '-' && (c < '0' || c > '9')) return cursor.fail_at_current("expected value");
      Number number;
      if (!cursor.read_number(number)) return false;
      found = found_number(number);
    }
  }
  return cursor.fail_consumed(invalid_type(found, expected));
}

}  // namespace zanvel::json
