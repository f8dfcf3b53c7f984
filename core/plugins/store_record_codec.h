// The JSON form shared by the store records: an object with required fields first and optional
// ones after, or the positional array of the same values in field order whose optional tail may
// be left off. Absent optional fields are not written. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json/record.h"

namespace zanvel::plugins::detail {

template <class Record>
constexpr std::size_t field_count_of = std::decay_t<decltype(json::description_of<Record>)>::field_count;

template <class Record>
std::string record_wanted() {
  return fmt::format("struct {}", json::description_of<Record>.name);
}

// Clears the optional fields from `first` on.
template <class Record>
void clear_optional_from(Record& out, std::size_t first) {
  json::for_each_indexed(json::description_of<Record>.fields, [&](auto i, const auto& field) {
    using Member = typename std::decay_t<decltype(field)>::MemberType;
    if constexpr (json::detail::IsOptional<Member>::value) {
      if (i >= first) (out.*field.member).reset();
    }
  });
}

template <class Record>
bool read_positional_text(json::TextCursor& cursor, Record& out, std::size_t required) {
  constexpr auto& description = json::description_of<Record>;
  const std::string wanted = json::detail::length_wanted<Record>(record_wanted<Record>());
  cursor.advance();
  if (!cursor.open_level()) return false;
  bool ok = true;
  bool ended = false;
  json::for_each_indexed(description.fields, [&](auto i, const auto& field) {
    using Member = typename std::decay_t<decltype(field)>::MemberType;
    if (!ok || ended) return;
    cursor.skip_whitespace();
    if (cursor.at_end()) {
      ok = cursor.fail_eof("EOF while parsing a list");
      return;
    }
    if (cursor.peek() == ']') {
      if (i >= required) {
        clear_optional_from(out, i);
        ended = true;
        return;
      }
      cursor.advance();
      ok = cursor.fail_consumed(json::invalid_length(i, wanted));
      return;
    }
    if (i > 0) {
      if (cursor.peek() != ',') {
        ok = cursor.fail_at_current("expected `,` or `]`");
        return;
      }
      cursor.advance();
    }
    ok = json::Codec<Member>::read(cursor, out.*field.member);
  });
  if (!ok) return false;
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.fail_eof("EOF while parsing a list");
  if (cursor.peek() != ']') return cursor.fail_at_current("trailing characters");
  cursor.advance();
  cursor.close_level();
  return true;
}

template <class Record, class Json>
bool read_value(const Json& value, Record& out, std::size_t required, std::string& error) {
  constexpr auto& description = json::description_of<Record>;
  static constexpr auto names = json::detail::field_names(description);
  if (value.is_object()) return json::detail::read_object_value(value, out, error);
  if (value.is_array()) {
    if (value.size() < required) {
      error = json::invalid_length(value.size(), json::detail::length_wanted<Record>(record_wanted<Record>()));
      return false;
    }
    if (value.size() > names.size()) {
      error = json::invalid_length(value.size(), "fewer elements in array");
      return false;
    }
    bool ok = true;
    json::for_each_indexed(description.fields, [&](auto i, const auto& field) {
      using Member = typename std::decay_t<decltype(field)>::MemberType;
      if (ok && i < value.size()) ok = json::Codec<Member>::read(value[i], out.*field.member, error);
    });
    if (ok) clear_optional_from(out, value.size());
    return ok;
  }
  error = json::invalid_type(json::found_value(value), record_wanted<Record>());
  return false;
}

template <class Member>
bool is_written(const Member& member) {
  if constexpr (json::detail::IsOptional<Member>::value) {
    return member.has_value();
  } else {
    return true;
  }
}

template <class Record>
void write_text(std::string& out, const Record& value) {
  out.push_back('{');
  bool first = true;
  json::for_each_indexed(json::description_of<Record>.fields, [&](auto, const auto& field) {
    using Member = typename std::decay_t<decltype(field)>::MemberType;
    if (!is_written(value.*field.member)) return;
    if (!first) out.push_back(',');
    first = false;
    json::append_string(out, field.name);
    out.push_back(':');
    json::Codec<Member>::write(out, value.*field.member);
  });
  out.push_back('}');
}

template <class Record>
nlohmann::ordered_json to_json_value(const Record& value) {
  auto object = nlohmann::ordered_json::object();
  json::for_each_indexed(json::description_of<Record>.fields, [&](auto, const auto& field) {
    using Member = typename std::decay_t<decltype(field)>::MemberType;
    if (!is_written(value.*field.member)) return;
    object[std::string(field.name)] = json::Codec<Member>::to_json(value.*field.member);
  });
  return object;
}

// The codec of a store record whose first `Required` fields must be given.
template <class Record, std::size_t Required>
struct StoreRecordCodec {
  static std::string expected() { return record_wanted<Record>(); }
  static bool read(json::TextCursor& cursor, Record& out) {
    if (!json::detail::value_follows(cursor)) return false;
    if (cursor.peek() == '{') return json::detail::read_object_text(cursor, out);
    if (cursor.peek() == '[') return read_positional_text(cursor, out, Required);
    return json::fail_invalid_type(cursor, expected());
  }
  template <class Json>
  static bool read(const Json& value, Record& out, std::string& error) {
    return read_value(value, out, Required, error);
  }
  static void write(std::string& out, const Record& value) { write_text(out, value); }
  static nlohmann::ordered_json to_json(const Record& value) { return to_json_value(value); }
};

}  // namespace zanvel::plugins::detail
