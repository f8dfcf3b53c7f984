// Typed records that cross between pages and the core: read straight from payload text (or from
// an already parsed value) into the declared type, and written compactly in field order. Declare
// a type with `describe_json` (see describe.h); field types are those of codec.h and container_codec.h. Reading either
// gives the whole value or an error, never a half-filled one. Safe from any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/cursor.h"
#include "core/json/describe.h"
#include "core/json/family_codec.h"
#include "core/json/reader.h"

namespace zanvel::json {

inline constexpr std::size_t kRecordDepthLimit = 128;

template <class Json>
concept JsonDocument = std::same_as<Json, nlohmann::ordered_json> || std::same_as<Json, nlohmann::json>;

// Reads a whole payload text: the value, then only white space. Errors carry line and column.
template <class T>
std::expected<T, ReadError> read_record(std::string_view text) {
  TextCursor cursor(text, kRecordDepthLimit);
  T value{};
  if (!Codec<T>::read(cursor, value)) return std::unexpected(cursor.take_error());
  cursor.skip_whitespace();
  if (!cursor.at_end()) {
    cursor.fail_at_current("trailing characters");
    return std::unexpected(cursor.take_error());
  }
  return value;
}

// Reads an already parsed value by the same rules; errors carry no position.
template <class T, JsonDocument Json>
std::expected<T, ReadError> read_record(const Json& document) {
  T value{};
  std::string error;
  if (!Codec<T>::read(document, value, error)) return std::unexpected(ReadError{std::move(error), std::nullopt});
  return value;
}

template <class T>
std::string write_record(const T& value) {
  std::string out;
  Codec<T>::write(out, value);
  return out;
}

template <class T>
nlohmann::ordered_json to_json(const T& value) {
  return Codec<T>::to_json(value);
}

}  // namespace zanvel::json
