// Codecs of the chat records over the shared JSON cursor: lenient about missing and unknown keys
// (each key has its own presence rule), strict about what is present, written compactly with
// absent optional values left out. Used by records.cpp only. Stateless; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "core/json/container_codec.h"
#include "core/json/describe.h"
#include "core/json/record_codec.h"
#include "core/json/record_error.h"

namespace zanvel::chat::codec {

// What a key does when it is missing, and how an absent value is written.
enum class Presence {
  Required,       // missing fails
  Defaulted,      // missing keeps the default; always written
  Optional,       // missing or null is absent; absent is left out
  OptionalNull,   // missing or null is absent; absent is written as null
};

template <class Record, class Member>
struct Field {
  using MemberType = Member;
  std::string_view name;
  Member Record::*member;
  Presence presence;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view name, Member Record::*member,
                                      Presence presence = Presence::Defaulted) {
  return {name, member, presence};
}

template <class... Fields>
struct Layout {
  std::string_view name;
  std::tuple<Fields...> fields;
  static constexpr std::size_t count = sizeof...(Fields);
};

template <class... Fields>
constexpr Layout<Fields...> layout(std::string_view name, Fields... fields) {
  return {name, {fields...}};
}

// Each record type provides `constexpr auto layout_of(Tag<Record>)`.
template <class Record>
inline constexpr auto layout_for = layout_of(json::Tag<Record>{});

template <class Record>
std::string wanted() {
  return fmt::format("struct {}", layout_for<Record>.name);
}

template <class Record, class Visit>
void with_field_at(std::size_t index, Visit&& visit) {
  json::for_each_indexed(layout_for<Record>.fields, [&](auto i, const auto& f) {
    if (i == index) visit(f);
  });
}

template <class Record>
int index_of(std::string_view key) {
  int found = -1;
  json::for_each_indexed(layout_for<Record>.fields, [&](auto i, const auto& f) {
    if (found < 0 && f.name == key) found = static_cast<int>(i);
  });
  return found;
}

template <class Record>
bool read_field(json::TextCursor& cursor, Record& out, std::size_t index) {
  bool ok = false;
  with_field_at<Record>(index, [&](const auto& f) {
    using Member = typename std::decay_t<decltype(f)>::MemberType;
    ok = json::Codec<Member>::read(cursor, out.*f.member);
  });
  return ok;
}

// The first required key that was not seen, or npos.
template <class Record, std::size_t Count>
std::size_t first_missing_required(const std::array<bool, Count>& seen, std::size_t from = 0) {
  std::size_t missing = static_cast<std::size_t>(-1);
  json::for_each_indexed(layout_for<Record>.fields, [&](auto i, const auto& f) {
    if (i >= from && !seen[i] && f.presence == Presence::Required && missing == static_cast<std::size_t>(-1)) {
      missing = i;
    }
  });
  return missing;
}

template <class Record>
bool read_object(json::TextCursor& cursor, Record& out) {
  constexpr std::size_t count = layout_for<Record>.count;
  std::array<bool, count> seen{};
  const bool read = json::detail::read_object_members(
      cursor, seen, [](std::string_view key) { return index_of<Record>(key); },
      [&](std::size_t index) { return read_field(cursor, out, index); });
  if (!read) return false;
  const std::size_t missing = first_missing_required<Record>(seen);
  if (missing == static_cast<std::size_t>(-1)) return true;
  std::string_view name;
  with_field_at<Record>(missing, [&](const auto& f) { name = f.name; });
  return cursor.fail_consumed(json::missing_field(name));
}

template <class Record>
std::string length_wanted() {
  constexpr std::size_t count = layout_for<Record>.count;
  return fmt::format("{} with {} element{}", wanted<Record>(), count, count == 1 ? "" : "s");
}

// Counts and skips the values left in an array after `given` were read, then fails.
inline bool fail_too_many(json::TextCursor& cursor, std::size_t given, const std::string& expected) {
  std::size_t total = given;
  while (!cursor.at_end() && cursor.peek() == ',') {
    cursor.advance();
    if (!cursor.skip_value()) return false;
    ++total;
    cursor.skip_whitespace();
  }
  if (cursor.at_end()) return cursor.fail_eof("EOF while parsing a list");
  if (cursor.peek() != ']') return cursor.fail_at_current("expected `,` or `]`");
  cursor.advance();
  return cursor.fail_consumed(json::invalid_length(total, expected));
}

template <class Record>
bool read_array(json::TextCursor& cursor, Record& out) {
  constexpr std::size_t count = layout_for<Record>.count;
  std::array<bool, count> seen{};
  cursor.advance();
  if (!cursor.open_level()) return false;
  std::size_t given = 0;
  for (; given < count; ++given) {
    cursor.skip_whitespace();
    if (cursor.at_end()) return cursor.fail_eof("EOF while parsing a list");
    if (cursor.peek() == ']') break;
    if (given > 0) {
      if (cursor.peek() != ',') return cursor.fail_at_current("expected `,` or `]`");
      cursor.advance();
    }
    if (!read_field(cursor, out, given)) return false;
    seen[given] = true;
  }
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.fail_eof("EOF while parsing a list");
  if (given == count && cursor.peek() != ']') return fail_too_many(cursor, given, length_wanted<Record>());
  if (cursor.peek() != ']') return cursor.fail_at_current("expected `,` or `]`");
  cursor.advance();
  cursor.close_level();
  if (first_missing_required<Record>(seen) != static_cast<std::size_t>(-1)) {
    return cursor.fail_consumed(json::invalid_length(given, length_wanted<Record>()));
  }
  return true;
}

template <class Record>
bool read_record(json::TextCursor& cursor, Record& out) {
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.fail_eof("EOF while parsing a value");
  if (cursor.peek() == '{') return read_object(cursor, out);
  if (cursor.peek() == '[') return read_array(cursor, out);
  return json::fail_invalid_type(cursor, wanted<Record>());
}

template <class Member>
bool is_absent(const Member& value) {
  if constexpr (json::detail::IsOptional<Member>::value) {
    return !value.has_value();
  } else {
    return false;
  }
}

template <class Record>
void write_record(std::string& out, const Record& value) {
  out.push_back('{');
  bool first = true;
  json::for_each_indexed(layout_for<Record>.fields, [&](auto, const auto& f) {
    using Member = typename std::decay_t<decltype(f)>::MemberType;
    const Member& member = value.*f.member;
    if (f.presence == Presence::Optional && is_absent(member)) return;
    if (!first) out.push_back(',');
    first = false;
    json::append_string(out, f.name);
    out.push_back(':');
    json::Codec<Member>::write(out, member);
  });
  out.push_back('}');
}

}  // namespace zanvel::chat::codec
