// The C interface of an extension library: its exports, the request procedure that sends one
// JSON request and reads the JSON reply, and the lease that names one load of a library.
// `call_extension` takes no lock; several threads may send requests to one library at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zanvel::plugins {

using Json = nlohmann::json;

extern "C" {
using PluginEntry = char* (*)(const char* request);
using PluginFreeEntry = void (*)(char* reply);
using HostCallFn = char* (*)(std::uint64_t context, const char* request);
using HostFreeFn = void (*)(char* reply);
using PluginHostEntry = void (*)(std::uint64_t context, HostCallFn call, HostFreeFn free);
}

inline constexpr const char* kPluginSymbol = "zanvel_plugin";
inline constexpr const char* kPluginFreeSymbol = "zanvel_plugin_free";
inline constexpr const char* kPluginHostSymbol = "zanvel_plugin_host_v2";

inline constexpr const char* kEncodeFailed = "Could not encode extension request JSON.";
inline constexpr const char* kInteriorNul = "Extension request contained an interior NUL byte.";
inline constexpr const char* kReturnedNothing = "The extension returned nothing.";
inline constexpr const char* kInvalidReply = "The extension returned invalid JSON.";

// {"error": text}.
Json error_reply(std::string text);

// The request text: compact JSON, keys in byte order; none when the value cannot be written.
std::optional<std::string> encode_request(const Json& request);

// 32 lowercase hexadecimal digits from 16 bytes of the kernel's random source; none when the
// source fails.
std::optional<std::string> draw_lease();

namespace manager {

// Sends `request` to the library and gives its parsed reply; every failure is {"error": text}.
// Blocks until the library returns. `free_reply` may be null, then nothing is freed.
Json call_extension(PluginEntry plugin, PluginFreeEntry free_reply, const Json& request);

}  // namespace manager

// The request envelopes the host sends.
Json describe_request();
Json load_request(const std::string& lease);
Json call_request(const std::string& tool, const Json& arguments, bool spoken);
Json tick_request();
Json unload_request();
Json stop_request(const std::string& reason);

}  // namespace zanvel::plugins
