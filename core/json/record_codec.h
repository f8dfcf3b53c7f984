// Codecs for declared records (object or array form) and choices (name strings). Stateless;
// safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/json/container_codec.h"
#include "core/json/describe.h"

namespace zanvel::json {
namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Fields that, like optional ones, may be absent from an object, and that also take their empty
// value when an array form ends before them.
template <class T>
struct DefaultsWhenAbsent : std::false_type {};

template <class Description>
constexpr auto field_names(const Description& description) {
  std::array<std::string_view, Description::field_count> names{};
  for_each_indexed(description.fields, [&](auto index, const auto& field) { names[index] = field.name; });
  return names;
}

template <std::size_t Count>
int find_name(const std::array<std::string_view, Count>& names, std::string_view key) {
  for (std::size_t i = 0; i < Count; ++i) {
    if (names[i] == key) return static_cast<int>(i);
  }
  return -1;
}

// Calls `visit(field)` for the field at a run-time index.
template <class Description, class Visit>
bool with_field(const Description& description, int index, Visit&& visit) {
  bool result = false;
  for_each_indexed(description.fields, [&](auto i, const auto& field) {
    if (static_cast<int>(i) == index) result = visit(field);
  });
  return result;
}

// The first required field that was not given, with optional ones cleared; npos when complete.
template <class Record, class Description, std::size_t Count>
std::size_t first_missing(Record& out, const Description& description, const std::array<bool, Count>& seen) {
  std::size_t missing = static_cast<std::size_t>(-1);
  for_each_indexed(description.fields, [&](auto i, const auto& field) {
    using Member = typename std::decay_t<decltype(field)>::MemberType;
    if (seen[i]) return;
    if constexpr (IsOptional<Member>::value) {
      (out.*field.member).reset();
    } else if (missing == static_cast<std::size_t>(-1)) {
      missing = i;
    }
  });
  return missing;
}

template <class Record>
std::string length_wanted(std::string_view wanted) {
  const std::size_t count = std::decay_t<decltype(description_of<Record>)>::field_count;
  return fmt::format("{} with {} element{}", wanted, count, count == 1 ? "" : "s");
}

// Walks the members of the object whose '{' is at the cursor, through its '}': `index_of(key)`
// gives a known member's index (or -1 for a member to skip), `read_member(index)` reads its value.
// A known member given twice fails; `seen` marks the members read.
template <std::size_t Count, class IndexOf, class ReadMember>
bool read_object_members(TextCursor& cursor, std::array<bool, Count>& seen, const IndexOf& index_of,
                         const ReadMember& read_member) {
  int index = -1;
  const auto check_key = [&](const std::string& key) {
    index = index_of(key);
    if (index >= 0 && seen[index]) return cursor.fail_consumed(duplicate_field(key));
    return true;
  };
  const auto read_value = [&](const std::string&) {
    if (index < 0) return cursor.skip_value();
    if (!read_member(static_cast<std::size_t>(index))) return false;
    seen[index] = true;
    return true;
  };
  return read_members(cursor, check_key, read_value);
}

template <class Record>
bool read_object_text(TextCursor& cursor, Record& out) {
  constexpr auto& description = description_of<Record>;
  static constexpr auto names = field_names(description);
  std::array<bool, names.size()> seen{};
  const bool read = read_object_members(
      cursor, seen, [](std::string_view key) { return find_name(names, key); },
      [&](std::size_t index) {
        return with_field(description, static_cast<int>(index), [&](const auto& field) {
          using Member = typename std::decay_t<decltype(field)>::MemberType;
          return Codec<Member>::read(cursor, out.*field.member);
        });
      });
  if (!read) return false;
  const std::size_t missing = first_missing(out, description, seen);
  if (missing != static_cast<std::size_t>(-1)) return cursor.fail_consumed(missing_field(names[missing]));
  return true;
}

template <class Record>
bool read_array_text(TextCursor& cursor, Record& out, std::string_view wanted) {
  constexpr auto& description = description_of<Record>;
  cursor.advance();
  if (!cursor.open_level()) return false;
  bool ok = true;
  for_each_indexed(description.fields, [&](auto i, const auto& field) {
    using Member = typename std::decay_t<decltype(field)>::MemberType;
    if (!ok) return;
    cursor.skip_whitespace();
    if (cursor.at_end()) {
      ok = cursor.fail_eof("EOF while parsing a list");
      return;
    }
    if (cursor.peek() == ']') {
      if constexpr (DefaultsWhenAbsent<Member>::value) {
        (out.*field.member).reset();
        return;
      }
      cursor.advance();
      ok = cursor.fail_consumed(invalid_length(i, length_wanted<Record>(wanted)));
      return;
    }
    if (i > 0) {
      if (cursor.peek() != ',') {
        ok = cursor.fail_at_current("expected `,` or `]`");
        return;
      }
      cursor.advance();
    }
    ok = Codec<Member>::read(cursor, out.*field.member);
  });
  if (!ok) return false;
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.fail_eof("EOF while parsing a list");
  if (cursor.peek() != ']') return cursor.fail_at_current("trailing characters");
  cursor.advance();
  cursor.close_level();
  return true;
}

template <class Record>
bool read_record_text(TextCursor& cursor, Record& out, std::string_view wanted) {
  if (!value_follows(cursor)) return false;
  if (cursor.peek() == '{') return read_object_text(cursor, out);
  if (cursor.peek() == '[') return read_array_text(cursor, out, wanted);
  return fail_invalid_type(cursor, wanted);
}

// Reads the record's fields from the members of the object `value`.
template <class Record, class Json>
bool read_object_value(const Json& value, Record& out, std::string& error) {
  constexpr auto& description = description_of<Record>;
  static constexpr auto names = field_names(description);
  std::array<bool, names.size()> seen{};
  for (auto it = value.begin(); it != value.end(); ++it) {
    const int index = find_name(names, it.key());
    if (index < 0) continue;
    if (seen[index]) {
      error = duplicate_field(it.key());
      return false;
    }
    const bool ok = with_field(description, index, [&](const auto& field) {
      using Member = typename std::decay_t<decltype(field)>::MemberType;
      return Codec<Member>::read(it.value(), out.*field.member, error);
    });
    if (!ok) return false;
    seen[index] = true;
  }
  const std::size_t missing = first_missing(out, description, seen);
  if (missing == static_cast<std::size_t>(-1)) return true;
  error = missing_field(names[missing]);
  return false;
}

template <class Record, class Json>
bool read_record_value(const Json& value, Record& out, std::string_view wanted, std::string& error) {
  constexpr auto& description = description_of<Record>;
  static constexpr auto names = field_names(description);
  if (value.is_object()) return read_object_value(value, out, error);
  if (value.is_array()) {
    if (value.size() < names.size()) {
      error = invalid_length(value.size(), length_wanted<Record>(wanted));
      return false;
    }
    if (value.size() > names.size()) {
      error = "trailing characters";
      return false;
    }
    bool ok = true;
    for_each_indexed(description.fields, [&](auto i, const auto& field) {
      using Member = typename std::decay_t<decltype(field)>::MemberType;
      if (ok) ok = Codec<Member>::read(value[i], out.*field.member, error);
    });
    return ok;
  }
  error = invalid_type(found_value(value), wanted);
  return false;
}

// Writes the fields of a record as members, each preceded by a comma unless it comes first.
template <class Record>
void write_members(std::string& out, const Record& value, bool first) {
  for_each_indexed(description_of<Record>.fields, [&](auto, const auto& field) {
    using Member = typename std::decay_t<decltype(field)>::MemberType;
    if (!first) out.push_back(',');
    first = false;
    append_string(out, field.name);
    out.push_back(':');
    Codec<Member>::write(out, value.*field.member);
  });
}

template <class Record>
void add_members(nlohmann::ordered_json& object, const Record& value) {
  auto& storage = static_cast<nlohmann::ordered_json::object_t::Container&>(
      *object.get_ptr<nlohmann::ordered_json::object_t*>());
  for_each_indexed(description_of<Record>.fields, [&](auto, const auto& field) {
    using Member = typename std::decay_t<decltype(field)>::MemberType;
    storage.emplace_back(std::string(field.name), Codec<Member>::to_json(value.*field.member));
  });
}

}  // namespace detail

template <DescribedRecord T>
struct Codec<T> {
  static std::string expected() { return fmt::format("struct {}", description_of<T>.name); }
  static bool read(TextCursor& cursor, T& out) { return detail::read_record_text(cursor, out, expected()); }
  template <class Json>
  static bool read(const Json& value, T& out, std::string& error) {
    return detail::read_record_value(value, out, expected(), error);
  }
  static void write(std::string& out, const T& value) {
    out.push_back('{');
    detail::write_members(out, value, true);
    out.push_back('}');
  }
  static nlohmann::ordered_json to_json(const T& value) {
    auto object = nlohmann::ordered_json::object();
    detail::add_members(object, value);
    return object;
  }
};

// A choice is its name; {"name": null} is accepted on read too.
template <DescribedChoice T>
struct Codec<T> {
  static constexpr auto& names = description_of<T>.names;

  static std::string expected() { return "string or map"; }

  static bool read(TextCursor& cursor, T& out) {
    if (!detail::value_follows(cursor)) return false;
    if (cursor.peek() == '"') return read_name(cursor, out);
    if (cursor.peek() != '{') return cursor.fail_at_current("expected value");
    cursor.advance();
    if (!cursor.open_level()) return false;
    cursor.skip_whitespace();
    if (cursor.at_end()) return cursor.fail_eof("EOF while parsing a value");
    if (cursor.peek() != '"') return cursor.fail_at_current("expected value");
    if (!read_name(cursor, out)) return false;
    cursor.skip_whitespace();
    if (cursor.at_end()) return cursor.fail_eof("EOF while parsing an object");
    if (cursor.peek() != ':') return cursor.fail_at_current("expected `:`");
    cursor.advance();
    if (!detail::value_follows(cursor)) return false;
    if (cursor.peek() != 'n') return fail_invalid_type(cursor, "unit");
    if (!cursor.read_literal("null")) return false;
    cursor.skip_whitespace();
    if (cursor.at_end()) return cursor.fail_eof("EOF while parsing an object");
    if (cursor.peek() != '}') return cursor.fail_at_current("expected value");
    cursor.advance();
    cursor.close_level();
    return true;
  }

  template <class Json>
  static bool read(const Json& value, T& out, std::string& error) {
    if (value.is_string()) return from_name(value.template get<std::string>(), out, error);
    if (value.is_object()) {
      if (value.size() != 1) {
        error = invalid_value("map", "map with a single key");
        return false;
      }
      if (!from_name(value.begin().key(), out, error)) return false;
      if (value.begin().value().is_null()) return true;
      error = invalid_type(found_value(value.begin().value()), "unit");
      return false;
    }
    error = invalid_type(found_value(value), expected());
    return false;
  }

  static void write(std::string& out, T value) { append_string(out, names[static_cast<std::size_t>(value)]); }
  static nlohmann::ordered_json to_json(T value) { return names[static_cast<std::size_t>(value)]; }

 private:
  static bool from_name(std::string_view name, T& out, std::string& error) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) {
        out = static_cast<T>(i);
        return true;
      }
    }
    error = unknown_variant(name, names);
    return false;
  }

  static bool read_name(TextCursor& cursor, T& out) {
    std::string name;
    if (!cursor.read_string(name)) return false;
    std::string error;
    if (!from_name(name, out, error)) return cursor.fail_consumed(std::move(error));
    return true;
  }
};

}  // namespace zanvel::json
