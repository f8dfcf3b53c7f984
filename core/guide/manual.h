// Zanvel's built-in user manual: twelve sections of plain prose sorted by topic name. Static,
// read-only data; safe from any thread.
#pragma once

#include <span>
#include <string_view>

namespace zanvel::guide {

struct ManualSection {
  std::string_view topic;
  std::string_view text;
};

// The sections in ascending topic order.
std::span<const ManualSection> manual_sections();

}  // namespace zanvel::guide
