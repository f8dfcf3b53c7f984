// Tool routing to loaded extensions: which tools they declare (with or without the voice-only
// ones), which narrate, the voice prompt's extension lines, and a model's tool call sent to the
// first extension in load order that declares the tool. Every operation starts from a snapshot
// and holds no lock while an extension runs. Safe from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/plugins/extension_set.h"

namespace zanvel::plugins {

namespace registry {

enum class VoiceOnly { Include, Leave };

std::vector<Json> declared_tools(const ExtensionSet& set, VoiceOnly voice_only);
// "Extensions:" and "- <name>: <instructions>" for each loaded extension with instructions;
// empty when none has any.
std::string prompt_entries(const ExtensionSet& set);

}  // namespace registry

namespace runtime {

std::vector<LoadedHandle> snapshot(const ExtensionSet& set);
std::set<std::string> narrating_tool_names(const ExtensionSet& set);

// None when no loaded extension declares `name`; else its reply, or {"error": ...} when it did
// not answer within `limit`. Blocks the calling thread, which must not be a thread of the pool.
std::optional<Json> call_tool(ExtensionSet& set, const std::string& name, const Json& arguments,
                              EventReceiver receiver = nullptr,
                              std::chrono::milliseconds limit = kToolCallLimit);
// The same for a coroutine: the request runs on the pool while the caller awaits.
boost::asio::awaitable<std::optional<Json>> call_tool_async(ExtensionSet& set, std::string name, Json arguments,
                                                            std::chrono::milliseconds limit = kToolCallLimit);

// Sends one request to one loaded extension and gives its reply.
Json request(const LoadedExtension& extension, const Json& value);

}  // namespace runtime

}  // namespace zanvel::plugins
