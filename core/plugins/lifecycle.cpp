#include "core/plugins/lifecycle.h"

#include <algorithm>
#include <map>

#include "core/plugins/describe.h"
#include "core/plugins/library_path.h"
#include "core/plugins/mapped_library.h"

namespace zanvel::plugins::manager {
namespace {

// The same listing and, where the installed file reads, the same bytes: a reinstall of one
// version with new bytes is a new instance.
bool same_instance(const LoadedExtension& extension, const Listing& listing, const std::optional<std::string>& digest) {
  return extension.id == listing.id && extension.version == listing.version &&
         (!digest || *digest == extension.digest);
}

std::optional<std::string> installed_digest(const ExtensionSet& set, const Listing& listing) {
  auto path = library_path(set.data_folder(), listing.id, listing.version);
  if (!path) return std::nullopt;
  auto digest = library_digest(*path);
  if (!digest) return std::nullopt;
  return std::move(*digest);
}

// The request on the extension's entry points; the work keeps the library mapped while it runs.
RequestWork request_work(std::shared_ptr<ExtensionLibrary> library, PluginEntry plugin, PluginFreeEntry free_reply,
                         Json request) {
  return [library = std::move(library), plugin, free_reply, request = std::move(request)] {
    return call_extension(plugin, free_reply, request);
  };
}

Json send(ExtensionSet& set, const LoadedExtension& extension, Json request) {
  return set.runner().run(request_work(extension.library, extension.plugin, extension.free_reply, std::move(request)),
                          set.lifecycle_limit());
}

std::string text_member(const Json& reply, const char* key) {
  if (!reply.is_object()) return {};
  const auto found = reply.find(key);
  return found != reply.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool is_unknown_op(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; });
  return lower == "unknown op";
}

std::expected<void, PluginError> join_host(const Listing& listing, ExtensionSet& set, LoadedExtension& extension) {
  auto context = std::make_shared<const HostContext>(
      HostContext{extension.id, extension.lease, extension.descriptor.uses, set.services(), extension.call_state});
  const std::uint64_t handle = host::register_context(std::move(context));
  auto entry = reinterpret_cast<PluginHostEntry>(extension.library->symbol(kPluginHostSymbol));
  if (entry == nullptr) {
    host::unregister_context(handle);
    return std::unexpected(PluginError::missing_symbol(listing.name, kPluginHostSymbol));
  }
  extension.host_handle = handle;
  entry(handle, zanvel_host_call, zanvel_host_free);
  return {};
}

void send_load(ExtensionSet& set, const LoadedExtension& extension, std::map<std::string, std::string>& problems) {
  const Json reply = send(set, extension, load_request(extension.lease));
  if (!reply.is_object()) return;
  if (const std::string note = text_member(reply, "note"); !note.empty()) set.services()->note(note);
  const auto error = reply.find("error");
  if (error == reply.end() || !error->is_string()) return;
  const std::string text = error->get<std::string>();
  if (is_unknown_op(text) && !extension.descriptor.uses.contains("provider")) return;
  problems[extension.id] = text;
}

}  // namespace

std::expected<LoadedHandle, PluginError> load_extension(ExtensionSet& set, const Listing& listing) {
  auto path = library_path(set.data_folder(), listing.id, listing.version);
  if (!path) return std::unexpected(path.error());
  auto mapped = open_by_content(*path);
  if (!mapped) return std::unexpected(PluginError::library_load(listing.name, mapped.error()));
  auto extension = std::make_shared<LoadedExtension>();
  extension->id = listing.id;
  extension->name = listing.name;
  extension->version = listing.version;
  extension->digest = std::move(mapped->digest);
  extension->library = std::move(mapped->library);
  extension->plugin = reinterpret_cast<PluginEntry>(extension->library->symbol(kPluginSymbol));
  if (extension->plugin == nullptr) return std::unexpected(PluginError::missing_symbol(listing.name, kPluginSymbol));
  extension->free_reply = reinterpret_cast<PluginFreeEntry>(extension->library->symbol(kPluginFreeSymbol));
  if (extension->free_reply == nullptr) {
    return std::unexpected(PluginError::missing_symbol(listing.name, kPluginFreeSymbol));
  }
  auto descriptor = validate_describe(listing, send(set, *extension, describe_request()));
  if (!descriptor) return std::unexpected(descriptor.error());
  extension->descriptor = std::move(*descriptor);
  auto lease = draw_lease();
  if (!lease) return std::unexpected(PluginError::library_load(listing.name, "no random source for its lease"));
  extension->lease = std::move(*lease);
  if (!extension->descriptor.uses.empty()) {
    if (auto joined = join_host(listing, set, *extension); !joined) return std::unexpected(joined.error());
  }
  return extension;
}

void sync_loaded(ExtensionSet& set, const std::vector<InstalledPlugin>& installed) {
  std::lock_guard serial(set.serial());
  std::vector<Listing> enabled;
  std::vector<std::optional<std::string>> digests;
  for (const InstalledPlugin& entry : installed) {
    if (!entry.enabled) continue;
    enabled.push_back(entry.listing);
    digests.push_back(installed_digest(set, entry.listing));
  }
  const auto instance_of = [&](const LoadedExtension& extension, std::size_t i) {
    return same_instance(extension, enabled[i], digests[i]);
  };
  const std::vector<LoadedHandle> loaded = set.snapshot();
  for (const LoadedHandle& extension : loaded) {
    bool kept = false;
    for (std::size_t i = 0; i < enabled.size() && !kept; ++i) kept = instance_of(*extension, i);
    if (!kept) unload_extension(set, *extension);
  }
  std::map<std::string, std::string> problems;
  std::vector<LoadedHandle> next;
  std::vector<LoadedHandle> fresh;
  for (std::size_t i = 0; i < enabled.size(); ++i) {
    const Listing& listing = enabled[i];
    const auto match = std::find_if(loaded.begin(), loaded.end(),
                                    [&](const LoadedHandle& extension) { return instance_of(*extension, i); });
    if (match != loaded.end()) {
      next.push_back(*match);
      continue;
    }
    auto extension = load_extension(set, listing);
    if (!extension) {
      problems[listing.id] = extension.error().to_string();
      continue;
    }
    next.push_back(*extension);
    fresh.push_back(std::move(*extension));
  }
  set.replace_loaded(std::move(next));
  for (const LoadedHandle& extension : fresh) send_load(set, *extension, problems);
  set.replace_problems(std::move(problems));
}

void unload_extension(ExtensionSet& set, const LoadedExtension& extension) {
  if (extension.host_handle) host::unregister_context(*extension.host_handle);
  set.services()->release_local_endpoint(extension.id);
  set.services()->extension_unloaded(extension.id);
  send(set, extension, unload_request());
}

std::vector<std::string> tick_due(ExtensionSet& set) {
  const std::vector<LoadedHandle> loaded = set.snapshot();
  const std::chrono::milliseconds now = set.clock().now();
  std::vector<std::string> notes;
  for (const LoadedHandle& extension : loaded) {
    if (!extension->descriptor.tick_interval) continue;
    {
      std::lock_guard lock(extension->tick_mutex);
      if (extension->last_tick) {
        const auto elapsed = now > *extension->last_tick ? now - *extension->last_tick : std::chrono::milliseconds(0);
        if (std::chrono::duration<double>(elapsed) < *extension->descriptor.tick_interval) continue;
      }
      extension->last_tick = now;
    }
    const Json reply = send(set, *extension, tick_request());
    const std::vector<LoadedHandle> current = set.snapshot();
    const bool still_loaded = std::any_of(current.begin(), current.end(), [&](const LoadedHandle& other) {
      return other->lease == extension->lease;
    });
    const std::string note = text_member(reply, "note");
    if (!still_loaded || note.empty()) continue;
    set.services()->note(note);
    notes.push_back(note);
  }
  return notes;
}

void stop_all(ExtensionSet& set, const std::string& reason) {
  std::vector<LoadedHandle> users;
  for (LoadedHandle& extension : set.snapshot()) {
    if (!extension->descriptor.uses.empty()) users.push_back(std::move(extension));
  }
  if (users.empty()) return;
  set.services()->cancel_generation();
  for (const LoadedHandle& extension : users) send(set, *extension, stop_request(reason));
}

void teardown(ExtensionSet& set) {
  std::lock_guard serial(set.serial());
  for (const LoadedHandle& extension : set.take_loaded()) unload_extension(set, *extension);
}

}  // namespace zanvel::plugins::manager
