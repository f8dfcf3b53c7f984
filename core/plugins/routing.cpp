#include "core/plugins/routing.h"

namespace zanvel::plugins {
namespace {

LoadedHandle owner_of(const ExtensionSet& set, const std::string& name) {
  for (LoadedHandle& extension : set.snapshot()) {
    if (extension->descriptor.declared_tools.contains(name)) return std::move(extension);
  }
  return nullptr;
}

RequestWork call_work(LoadedHandle extension, std::string name, Json arguments, EventReceiver receiver) {
  return [extension = std::move(extension), name = std::move(name), arguments = std::move(arguments),
          receiver = std::move(receiver)] {
    const bool spoken = receiver != nullptr;
    if (spoken) extension->call_state->set(receiver);
    Json reply = extension->request(call_request(name, arguments, spoken));
    if (spoken) extension->call_state->set(nullptr);
    return reply;
  };
}

}  // namespace

namespace registry {

std::vector<Json> declared_tools(const ExtensionSet& set, VoiceOnly voice_only) {
  std::vector<Json> list;
  for (const LoadedHandle& extension : set.snapshot()) {
    for (const Json& declaration : extension->descriptor.tool_declarations) {
      const auto name = declaration.find("name");
      const std::string text = name != declaration.end() && name->is_string() ? name->get<std::string>() : "";
      if (voice_only == VoiceOnly::Leave && extension->descriptor.voice_only_tools.contains(text)) continue;
      list.push_back(declaration);
    }
  }
  return list;
}

std::string prompt_entries(const ExtensionSet& set) {
  std::string lines;
  for (const LoadedHandle& extension : set.snapshot()) {
    if (extension->descriptor.instructions.empty()) continue;
    lines += "\n- " + extension->name + ": " + extension->descriptor.instructions;
  }
  return lines.empty() ? std::string() : "Extensions:" + lines;
}

}  // namespace registry

namespace runtime {

std::vector<LoadedHandle> snapshot(const ExtensionSet& set) { return set.snapshot(); }

std::set<std::string> narrating_tool_names(const ExtensionSet& set) {
  std::set<std::string> names;
  for (const LoadedHandle& extension : set.snapshot()) {
    names.insert(extension->descriptor.narrating_tools.begin(), extension->descriptor.narrating_tools.end());
  }
  return names;
}

std::optional<Json> call_tool(ExtensionSet& set, const std::string& name, const Json& arguments,
                              EventReceiver receiver, std::chrono::milliseconds limit) {
  LoadedHandle extension = owner_of(set, name);
  if (!extension) return std::nullopt;
  return set.runner().run(call_work(std::move(extension), name, arguments, std::move(receiver)), limit);
}

boost::asio::awaitable<std::optional<Json>> call_tool_async(ExtensionSet& set, std::string name, Json arguments,
                                                            std::chrono::milliseconds limit) {
  LoadedHandle extension = owner_of(set, name);
  if (!extension) co_return std::nullopt;
  RequestWork work = call_work(std::move(extension), std::move(name), std::move(arguments), nullptr);
  Json reply = co_await set.runner().run_async(std::move(work), limit);
  co_return reply;
}

Json request(const LoadedExtension& extension, const Json& value) { return extension.request(value); }

}  // namespace runtime

}  // namespace zanvel::plugins
