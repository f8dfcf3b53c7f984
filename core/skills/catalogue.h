// The built-in skill and connection catalogue: 25 rows in a fixed order. A row with a guide is a
// skill (the assistant runs it with tools it already has); a row without one is a connection,
// which is never stored as an enabled skill. Constant data; safe from any thread.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace zanvel::skills {

struct CatalogueEntry {
  std::string_view id;
  std::string_view label;
  // How the model uses the skill with its tools; absent for connections.
  std::optional<std::string_view> guide;
  // The command-line program the skill needs on PATH.
  std::optional<std::string_view> program;
  // What the user does to make the skill ready.
  std::optional<std::string_view> setup_hint;
  // Offered to the text chat only; set on every row.
  bool restricted = true;
};

std::span<const CatalogueEntry> catalogue_entries();

// The row with exactly this id (bytewise, case-sensitive); none when there is no such row.
const CatalogueEntry* find_entry(std::string_view id);

// True when the id names a row that has a guide.
bool is_skill_id(std::string_view id);

}  // namespace zanvel::skills

namespace zanvel::connections {

// The ids of the rows without a guide (the connections), in ascending byte order.
std::set<std::string> catalogue();

}  // namespace zanvel::connections
