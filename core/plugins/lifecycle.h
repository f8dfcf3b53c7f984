// Keeps the loaded extensions in line with the enabled installed entries: loads, describes and
// checks new libraries, hands each its lease and host callbacks, unloads what is disabled,
// removed or replaced, drives the background tick and the stop broadcast. Every request runs on
// the set's pool with its time limit; no list lock is held while a library runs. Sync, tick and
// teardown block the calling thread, which must not be a thread of that pool.
#pragma once

#include <string>
#include <vector>

#include "core/plugins/extension_set.h"
#include "core/plugins/plugin_error.h"
#include "core/plugins/store_records.h"

namespace zanvel::plugins::manager {

// Loads the listing's installed library and checks it; the extension is not yet sent "load".
std::expected<LoadedHandle, PluginError> load_extension(ExtensionSet& set, const Listing& listing);

// Brings the loaded set in line with the enabled entries of `installed` (in their order) and
// replaces the problems with this run's. Holds the set's serial lock.
void sync_loaded(ExtensionSet& set, const std::vector<InstalledPlugin>& installed);

// Unregisters the host context, releases what the host holds for the extension and sends
// "unload". The library stays mapped until the last holder lets go.
void unload_extension(ExtensionSet& set, const LoadedExtension& extension);

// The notes of the extensions whose tick was due, in load order.
std::vector<std::string> tick_due(ExtensionSet& set);

// Cancels the host's running generation and sends "stop" to every extension that uses the host.
void stop_all(ExtensionSet& set, const std::string& reason);

// Unloads everything; the set stays usable.
void teardown(ExtensionSet& set);

}  // namespace zanvel::plugins::manager
