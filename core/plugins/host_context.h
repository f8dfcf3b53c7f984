// The host side of the extension callbacks: one extension's call state (the event receiver of
// its current narrated call), its host context, the process-wide registry of contexts by handle,
// and the two callbacks handed to every library that uses the host. Safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>

#include "core/plugins/extension_abi.h"
#include "core/plugins/host_services.h"

namespace zanvel::plugins {

// Takes one line of a narrated tool call.
using EventReceiver = std::shared_ptr<const std::function<void(std::string)>>;

struct CallState {
  std::shared_mutex mutex;
  EventReceiver receiver;

  void set(EventReceiver next);
  EventReceiver current();
};

struct HostContext {
  std::string id;
  std::string lease;
  std::set<std::string> uses;
  std::shared_ptr<HostServices> services;
  std::shared_ptr<CallState> call_state;
};

namespace host {

// The next handle (1, 2, ... never reused in the process) with `context` stored under it.
std::uint64_t register_context(std::shared_ptr<const HostContext> context);
// Removes the handle; an unknown handle is ignored.
void unregister_context(std::uint64_t handle);
std::shared_ptr<const HostContext> find_context(std::uint64_t handle);

// The reply text of one request, as `host_call` hands it out (without its NUL).
std::string serve(std::uint64_t handle, const char* request);

}  // namespace host

extern "C" {
// The callbacks handed to `zanvel_plugin_host_v2`: the reply belongs to the host until the
// library hands it back to `zanvel_host_free`, which ignores null.
char* zanvel_host_call(std::uint64_t context, const char* request);
void zanvel_host_free(char* reply);
}

}  // namespace zanvel::plugins
