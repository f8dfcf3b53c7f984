#include "app/island/island_window.h"

#include <algorithm>

#include "app/island/displays.h"
#include "app/island/drop_listeners.h"
#include "app/island/head_manager.h"
#include "app/island/island_command.h"
#include "app/island/live_state.h"
#include "app/island/placement.h"
#include "app/island/stacking_guard.h"
#include "app/island/watch_loop.h"
#include "app/island/window_watch.h"
#include "app/shell/main_loop.h"
#include "app/shell/shell.h"
#include "app/windows/island_heads.h"
#include "app/windows/windows.h"
#include "core/log/log.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>

namespace zanvel::island {
namespace {

using Json = nlohmann::ordered_json;
using commands::CommandResult;

constexpr double kMinOverlap = 1;

shell::WindowSettings island_settings(shell::Shell& app) {
  shell::WindowSettings settings =
      windows::overlay_window_settings(kIslandLabel, "index.html", static_cast<int>(kIslandWidth),
                                       static_cast<int>(kIslandHeight));
  settings.title = "Zanvel";
  settings.focusable = false;
  // The page sizes the window to what it draws; a fixed-size web view window never shrinks.
  settings.resizable = true;
  settings.on_page_load = [&app](shell::Window&, shell::PageLoad load) {
    if (load != shell::PageLoad::Finished) return;
    if (auto live = app.states().get<LiveAppState>()) live->publish();
  };
  settings.on_focus_out = [&app](shell::Window&) { on_focus_lost(app); };
  return settings;
}

std::shared_ptr<settings::SettingsStore> settings_of(shell::Shell& app) {
  return app.states().get<settings::SettingsStore>();
}

bool reduce_motion() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  return !animations;
}

// Lays the heads out again beside the island's new placement and moves their windows.
void relayout_heads(shell::Shell& app) {
  auto manager = app.states().get<IslandHeadManager>();
  if (!manager) return;
  auto moves = manager->relayout();
  if (moves.empty()) return;
  shell::post([&app, moves = std::move(moves)] { island_heads::reposition(app, moves); });
}

CommandResult save_placement(shell::Shell& app, PagePlacement wanted) {
  auto state = app.states().get<IslandPlacementState>();
  const auto displays = state ? state->displays() : std::vector<IslandDisplay>{};
  const DropPlacement placement =
      normalize_placement(edge_name(to_edge(wanted.edge)), wanted.fraction, wanted.screen_id, displays);
  if (state) state->set_placement(placement);
  if (auto store = settings_of(app)) (void)store->set(kPlacementKey, write_drop_placement(placement));
  relayout_heads(app);
  return to_json(placement);
}

CommandResult set_frame(shell::Shell& app, std::shared_ptr<shell::Window> window, PageFrame wanted) {
  const auto displays = known_displays(app);
  const IslandWindowFrame frame = keep_on_displays(to_frame(wanted), displays);
  const bool posted = shell::post([&app, window, frame, displays] {
    if (window->is_closed()) return;
    if (auto applied = apply_frame(app, *window, frame, displays); !applied) {
      log::write_line("island: apply_frame failed: " + applied.error().message);
    }
  });
  if (!posted) return std::unexpected(std::string("the main loop is not running"));
  return nullptr;
}

CommandResult pointer_grab(shell::Shell& app, std::shared_ptr<shell::Window> window, bool grabbed) {
  if (auto done = set_pointer_grab(app, *window, grabbed); !done) return std::unexpected(done.error().message);
  return nullptr;
}

}  // namespace

std::vector<IslandDisplay> known_displays(shell::Shell& app) {
  if (auto state = app.states().get<IslandPlacementState>()) {
    auto displays = state->displays();
    if (!displays.empty()) return displays;
  }
  return list_displays();
}

IslandWindowFrame keep_on_displays(IslandWindowFrame frame, const std::vector<IslandDisplay>& displays) {
  const IslandDisplay* display = choose_display(displays, frame.screen_id);
  if (!display) return frame;
  const ScreenRect& area = display->frame;
  frame.screen_id = display->id;
  frame.width = std::clamp(frame.width, 0.0, area.width);
  frame.height = std::clamp(frame.height, 0.0, area.height);
  frame.x = std::clamp(frame.x, area.x - frame.width + kMinOverlap, area.x + area.width - kMinOverlap);
  frame.y = std::clamp(frame.y, area.y - frame.height + kMinOverlap, area.y + area.height - kMinOverlap);
  return frame;
}

std::shared_ptr<island_heads::HeadWindowHooks> head_window_hooks() {
  auto hooks = std::make_shared<island_heads::HeadWindowHooks>();
  hooks->ensure_hit_regions = [](shell::Shell& app) {
    app.states().get_or_manage<HitRectMap>([] { return std::make_shared<HitRectMap>(); });
  };
  hooks->watch = [](shell::Shell& app, shell::Window& window) { return spawn_watch_thread(app, window, std::nullopt); };
  return hooks;
}

std::expected<std::shared_ptr<shell::Window>, shell::ShellError> open_island_window(shell::Shell& app) {
  app.states().get_or_manage<HitRectMap>([] { return std::make_shared<HitRectMap>(); });
  app.states().get_or_manage<IslandInteraction>([] { return std::make_shared<IslandInteraction>(); });
  auto window = app.create_window(island_settings(app));
  if (!window) return std::unexpected(window.error());
  const auto displays = list_displays();
  const auto store = settings_of(app);
  const DropPlacement placement = store ? load_drop_placement(*store, displays) : default_placement(displays);
  auto state = app.states().get_or_manage<IslandPlacementState>(
      [&] { return std::make_shared<IslandPlacementState>(placement, displays); });
  state->set_displays(displays);
  state->set_placement(placement);
  if (auto watched = spawn_watch_thread(app, **window, initial_frame(placement, displays)); !watched) {
    return std::unexpected(watched.error());
  }
  windows::show_once_loaded(*window, windows::FocusOnShow::Leave);
  keep_above_docks(**window);
  return *window;
}

Json island_env(shell::Shell& app) {
  const auto displays = list_displays();
  DropPlacement placement;
  if (auto state = app.states().get<IslandPlacementState>()) {
    state->set_displays(displays);
    const DropPlacement old = state->placement();
    placement = normalize_placement(edge_name(old.edge), old.fraction, old.screen_id, displays);
    state->set_placement(placement);
  } else if (auto store = settings_of(app)) {
    placement = load_drop_placement(*store, displays);
  } else {
    placement = default_placement(displays);
  }
  Json list = Json::array();
  for (const IslandDisplay& display : displays) list.push_back(to_json(display));
  Json out = Json::object();
  out["placement"] = to_json(placement);
  out["displays"] = std::move(list);
  out["reduceMotion"] = reduce_motion();
  out["overlayMode"] = "window";
  return out;
}

void add_set_interactive(commands::CommandTable& table) {
  using commands::App;
  using commands::Arg;
  using commands::CallingWindow;
  table.add_inline(
      "set_interactive",
      [](std::reference_wrapper<shell::Shell> app, std::shared_ptr<shell::Window> window,
         std::vector<HitRect> rects) -> CommandResult {
        // The onboarding window has no watch: it takes the pointer exactly where its page draws.
        if (window->label() == windows::kOnboardingLabel) {
          std::vector<shell::Rect> drawn;
          for (const HitRect& r : rects) drawn.push_back({r.x, r.y, r.width, r.height});
          if (auto shaped = window->set_click_through_outside(drawn); !shaped) return std::unexpected(shaped.error().message);
          return nullptr;
        }
        set_hit_rects(app, *window, std::move(rects));
        return nullptr;
      },
      App{}, CallingWindow{}, Arg<std::vector<HitRect>>{"rects"});
}

void add_island_commands(commands::CommandTable& table) {
  using commands::App;
  using commands::Arg;
  using commands::CallingWindow;
  table.add_inline(
      "island_save_placement",
      [](std::reference_wrapper<shell::Shell> app, PagePlacement placement) { return save_placement(app, placement); },
      App{}, Arg<PagePlacement>{"placement"});
  table.add_inline(
      "island_set_frame",
      [](std::reference_wrapper<shell::Shell> app, std::shared_ptr<shell::Window> window, PageFrame frame) {
        return set_frame(app, std::move(window), std::move(frame));
      },
      App{}, CallingWindow{}, Arg<PageFrame>{"frame"});
  table.add_inline(
      "island_get_env", [](std::reference_wrapper<shell::Shell> app) -> CommandResult { return island_env(app); },
      App{});
  add_set_interactive(table);
  table.add_inline(
      "island_pointer_grab",
      [](std::reference_wrapper<shell::Shell> app, std::shared_ptr<shell::Window> window, bool grabbed) {
        return pointer_grab(app, std::move(window), grabbed);
      },
      App{}, CallingWindow{}, Arg<bool>{"grabbed"});
}

}  // namespace zanvel::island
