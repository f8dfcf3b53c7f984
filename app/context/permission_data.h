// The data of the page permission table: the window label patterns of the app's pages, the
// facility operations open to them, the core commands and events open to each window label, and
// the URL patterns the opener accepts. Compiled-in constants; safe to call from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/permissions.h"

namespace zanvel::context {

// The label patterns of every window that shows a page of the app, in their stored order.
std::span<const std::string_view> window_patterns();

// Every facility operation key open to the app's windows, ordered by key bytes.
std::span<const std::string_view> allowed_operations();

// The core commands each window label may call: one listed grant per label pattern. The overlay
// pages that run model-written programs get only what their pages call, and a label that no grant
// names gets no command at all.
std::vector<shell::CommandGrant> command_grants();

// The events each window label may emit: what its page sends the core, one grant per label
// pattern whose page sends anything. Events that only the core sends are in no grant, so no page
// can fake them for the core's listeners or for other pages.
std::vector<shell::EventGrant> event_grants();

// The four URL patterns the opener accepts.
std::vector<std::string> opener_patterns();

// The whole table: every allowed operation granted to the window patterns ("event:emit" only to
// those with an event grant), the command grants and the event grants.
shell::PermissionTable page_permission_table();

}  // namespace zanvel::context
