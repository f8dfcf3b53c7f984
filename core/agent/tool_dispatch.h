// One ordinary tool call of a spoken conversation: the executor is found by name in a fixed
// route order (connections, loaded extensions, wired tools, input tools, availability with the
// screen tools) and
// every answer leaves normalised. Holds no state; calls stand alone and may run concurrently.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/input_tools/input_tools.h"

namespace zanvel::chat {
class MemoryStore;
}
namespace zanvel::provider {
class Provider;
}
namespace zanvel::runtime {
class Runtime;
}
namespace zanvel::screen {
class ScreenTools;
}

namespace zanvel::agent {

class ExtensionHost;
struct SharedServices;

namespace tool_dispatch {

inline constexpr std::string_view kHomeNotFound = "Could not locate Zanvel home directory.";
inline constexpr std::string_view kWebSearchNeedsKey = "Web search needs your OpenAI API key in Account settings.";
inline constexpr std::string_view kNoScreenshotNote =
    "No screenshot was sent: Zanvel cannot capture the screen because Screen Recording is not available. Do "
    "not guess what is on screen; tell the user you cannot see it.";

// What one dispatch is given; every handle but the runtime may be absent.
struct DispatchInputs {
  std::string name;  // compared exactly
  nlohmann::json arguments;
  // Where the latest screenshot was taken, for the 0-1000 pointer coordinates.
  std::optional<input_tools::ScreenFrame> capture_geometry;
  std::shared_ptr<input_tools::InputTools> desktop;
  std::shared_ptr<screen::ScreenTools> screen_tools;
  std::shared_ptr<provider::Provider> provider;
  std::shared_ptr<SharedServices> services;
  std::shared_ptr<ExtensionHost> extensions;
  std::shared_ptr<chat::MemoryStore> memory;
  std::filesystem::path memory_folder;  // the home folder is its parent
  runtime::Runtime* runtime = nullptr;  // required: its blocking pool runs extension, file and input tools
};

// The normalised answer {"status", "message"?, ...}; never fails, every failure is inside.
boost::asio::awaitable<nlohmann::json> dispatch(DispatchInputs inputs);

// read_file's "from_line": a number as a signed whole number (floats truncated, NaN 0, clamped),
// anything else 0; values below 1 give 0, the start of the file.
std::uint64_t file_line_argument(const nlohmann::json& arguments);

// The parent of the memory folder, made sure to exist; none when it has no parent or cannot be
// made.
std::optional<std::filesystem::path> home_from_path(const std::filesystem::path& memory_folder);

// Marks the last function response {"id", "name", "response"} of a batch after which no
// screenshot could be sent: its "response" object gets the "screen" note, and a look_at_screen
// response also "status" "error". A last record without a "response" object is left alone.
void screenshot_response(std::vector<nlohmann::json>& responses);

}  // namespace tool_dispatch
}  // namespace zanvel::agent
