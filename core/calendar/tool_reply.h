// Pieces the calendar tools build their replies from. They are plain functions, not coroutine
// code: g++ 12 cannot place the string literals of a braced initializer in a coroutine frame.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvel::calendar {

// The values with ", " between them.
std::string joined(const std::vector<std::string>& values);

// {"error": text}
nlohmann::json error(std::string text);

}  // namespace zanvel::calendar
