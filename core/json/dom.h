// Reads one JSON value from a TextCursor into a document, under the reader's rules (duplicates,
// depth, numbers). Used by parse_ordered(), parse_sorted() and by typed records for their
// any-value fields and tagged families. Not thread-safe per cursor.
#pragma once

#include <nlohmann/json.hpp>

#include "core/json/cursor.h"
#include "core/json/reader.h"

namespace zanvel::json {

// Reads the value at the cursor (white space before it is skipped) into `out`.
bool read_value(TextCursor& cursor, nlohmann::ordered_json& out, DuplicateKeys duplicates);
bool read_value(TextCursor& cursor, nlohmann::json& out, DuplicateKeys duplicates);

}  // namespace zanvel::json
