#include "app/windows/island_heads.h"

#include <cstdint>

#include <fmt/format.h>

#include "app/windows/windows.h"
#include "core/log/log.h"

namespace zanvel::island_heads {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::expected<void, shell::ShellError> open_head(shell::Shell& shell, const HeadPlacement& place) {
  auto hooks = shell.states().get<HeadWindowHooks>();
  if (hooks && hooks->ensure_hit_regions) {
    hooks->ensure_hit_regions(shell);
  }
  auto window = shell.create_window(head_window_settings(place.label, place.x, place.y));
  if (!window) {
    return std::unexpected(window.error());
  }
  if (hooks && hooks->watch) {
    if (auto watched = hooks->watch(shell, **window); !watched) {
      (void)(*window)->close();
      return watched;
    }
  }
  windows::show_once_loaded(*window, windows::FocusOnShow::Leave);
  return {};
}


// A UTF-8 continuation byte belongs to the character before it.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// 32-bit FNV-1a of `text`.
std::uint32_t short_hash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

std::string head_label(std::string_view id) {
  std::string label = "head-";
  bool replaced = false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (is_ascii_alnum(c)) {
      label += c;
      continue;
    }
    replaced = true;
    label += '-';
    while (i + 1 < id.size() && static_cast<unsigned char>(c) >= 0x80 && is_continuation(id[i + 1])) ++i;
  }
  // Ids that differ only in their replaced characters must not share a window.
  if (replaced) label += fmt::format("-{:08x}", short_hash(id));
  return label;
}

shell::WindowSettings head_window_settings(std::string_view label, double x, double y) {
  shell::WindowSettings settings = windows::overlay_window_settings(label, "index.html", 720, 680);
  settings.title = "Zanvel Agent";
  settings.focusable = false;
  settings.position = shell::Point{windows::to_physical_coordinate(x), windows::to_physical_coordinate(y)};
  return settings;
}

void reposition(shell::Shell& shell, const std::vector<HeadMove>& moves) {
  for (const HeadMove& move : moves) {
    auto window = shell.window(move.label);
    if (!window) continue;
    shell::Point position{windows::to_physical_coordinate(move.x), windows::to_physical_coordinate(move.y)};
    if (auto moved = window->set_position(position); !moved) {
      log::write_line(fmt::format("island_heads: failed to reposition {}: {}", move.label, moved.error().message));
    }
  }
}

void apply_heads(shell::Shell& shell, const HeadsUpdate& update) {
  for (const std::string& label : update.close) {
    if (auto window = shell.window(label)) {
      if (auto closed = window->close(); !closed) {
        log::write_line(fmt::format("island_heads: failed to close {}: {}", label, closed.error().message));
      }
    }
  }
  for (const HeadPlacement& place : update.place) {
    if (!shell.window(place.label)) {
      if (auto opened = open_head(shell, place); !opened) {
        log::write_line(fmt::format("island_heads: failed to open {}: {}", place.label, opened.error().message));
        continue;
      }
    }
    auto window = shell.window(place.label);
    shell::Point position{windows::to_physical_coordinate(place.x), windows::to_physical_coordinate(place.y)};
    if (auto moved = window->set_position(position); !moved) {
      log::write_line(fmt::format("island_heads: failed to position {}: {}", place.label, moved.error().message));
    }
  }
  for (const HeadState& state : update.states) {
    if (auto sent = shell.emit_to(state.label, "app-state", state.app_state); !sent) {
      log::write_line(fmt::format("island_heads: emit_to {} failed: {}", state.label, sent.error().message));
    }
  }
}

}  // namespace zanvel::island_heads
