// One loaded extension library and what the host keeps about it: its listing's id, name and
// version, the digest of the bytes it mapped, the lease of this load, the entry points, the
// validated descriptor, its host context handle, the call state of its narrated calls and its
// tick state. Shared by the loaded set and every request in progress; the library is unmapped
// when the last holder lets go, after the host context is gone. The tick state has its own mutex;
// everything else is fixed after load.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/plugins/extension_abi.h"
#include "core/plugins/extension_descriptor.h"
#include "core/plugins/extension_library.h"
#include "core/plugins/host_context.h"

namespace zanvel::plugins {

struct LoadedExtension {
  std::string id;
  std::string name;
  std::string version;
  std::string lease;
  std::string digest;  // SHA-256 of the library bytes this load mapped
  std::shared_ptr<ExtensionLibrary> library;
  PluginEntry plugin = nullptr;
  PluginFreeEntry free_reply = nullptr;
  ExtensionDescriptor descriptor;
  std::optional<std::uint64_t> host_handle;
  std::shared_ptr<CallState> call_state = std::make_shared<CallState>();

  std::mutex tick_mutex;
  std::optional<std::chrono::milliseconds> last_tick;

  // The request procedure on this library's entry points, without a time limit.
  Json request(const Json& value) const { return manager::call_extension(plugin, free_reply, value); }
};

using LoadedHandle = std::shared_ptr<LoadedExtension>;

}  // namespace zanvel::plugins
