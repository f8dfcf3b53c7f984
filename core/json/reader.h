// The strict JSON reader every module uses: RFC 8259 text only, exact error texts with line and
// column, duplicate keys refused by default, a nesting budget. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/document.h"

namespace zanvel::json {

// 1-based place where reading stopped; the column counts bytes of the line up to and including
// the character that stopped the reader.
struct Position {
  std::size_t line;
  std::size_t column;

  friend bool operator==(const Position&, const Position&) = default;
};

struct ReadError {
  std::string message;
  std::optional<Position> position;

  // The message, then " at line L column C" when a position is known.
  std::string to_string() const;
};

enum class DuplicateKeys { Refuse, KeepLast };

struct ParseOptions {
  DuplicateKeys duplicates = DuplicateKeys::Refuse;
  std::size_t max_depth = 128;
};

// The text's tree in one arena; object keys keep their written order.
std::expected<Document, ReadError> parse(std::string_view text, ParseOptions options = {});

// Same rules and errors, as nlohmann::ordered_json; object keys keep their written order.
std::expected<nlohmann::ordered_json, ReadError> parse_ordered(std::string_view text, ParseOptions options = {});

// Same rules; object keys end up in byte order.
std::expected<nlohmann::json, ReadError> parse_sorted(std::string_view text, ParseOptions options = {});

}  // namespace zanvel::json
