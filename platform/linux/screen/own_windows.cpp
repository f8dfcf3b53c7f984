#include "platform/linux/screen/own_windows.h"

#include <xcb/composite.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>

namespace zanvel::platform::screen {
namespace {

using namespace std::chrono_literals;

// How long the windows below a hidden one get to repaint before the grab.
constexpr auto kRepaintWait = 120ms;
// Levels below a top-level window searched for the client's _NET_WM_PID (frame, client).
constexpr int kClientDepth = 3;
// The colour a compositing manager shows where no window and no root picture is.
constexpr std::uint8_t kBackgroundGrey = 0x80;

std::mutex& fixture_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<std::uint32_t>& fixture_windows() {
  static std::set<std::uint32_t> windows;
  return windows;
}
std::uint64_t fixture_changes = 0;  // under fixture_mutex()

struct HiddenState {
  std::mutex mutex;
  std::map<xcb_window_t, int> holders;
  std::chrono::steady_clock::time_point hidden_at{};
};
HiddenState& hidden_state() {
  static HiddenState state;
  return state;
}

struct Found {
  bool own = false;
  bool allowed = false;
};

// Whether `windows` or any window below them (up to kClientDepth levels) carries `pid`, and
// whether that one is a fixture window. Each level is one round of pipelined requests.
std::vector<Found> find_owners(x11::XConnection& x, const std::vector<xcb_window_t>& windows,
                               std::uint32_t pid) {
  xcb_atom_t pid_atom = x.atom("_NET_WM_PID");
  std::vector<Found> found(windows.size());
  std::vector<std::pair<std::size_t, xcb_window_t>> level;
  for (std::size_t i = 0; i < windows.size(); ++i) level.push_back({i, windows[i]});
  for (int depth = 0; depth < kClientDepth && !level.empty(); ++depth) {
    std::vector<xcb_get_property_cookie_t> pids;
    std::vector<xcb_query_tree_cookie_t> trees;
    for (auto [owner, window] : level) {
      pids.push_back(xcb_get_property(x.get(), 0, window, pid_atom, XCB_ATOM_CARDINAL, 0, 1));
      trees.push_back(xcb_query_tree(x.get(), window));
    }
    std::vector<std::pair<std::size_t, xcb_window_t>> next;
    for (std::size_t k = 0; k < level.size(); ++k) {
      auto [owner, window] = level[k];
      x11::Reply<xcb_get_property_reply_t> property(
          xcb_get_property_reply(x.get(), pids[k], nullptr));
      x11::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.get(), trees[k], nullptr));
      if (property && property->format == 32 && xcb_get_property_value_length(property.get()) >= 4) {
        auto value = *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
        if (value == pid) {
          found[owner].own = true;
          found[owner].allowed = found[owner].allowed || is_fixture_window(window) ||
                                 is_fixture_window(windows[owner]);
        }
        continue;  // the client is found; what lies below it is its own business
      }
      if (!tree) continue;
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      for (int c = 0; c < xcb_query_tree_children_length(tree.get()); ++c) {
        next.push_back({owner, children[c]});
      }
    }
    level = std::move(next);
  }
  return found;
}

struct Box {
  std::int32_t x0, y0, x1, y1;  // half-open
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Box intersect(Box a, Box b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Box box_of(const TopWindow& w) {
  return {w.x, w.y, w.x + std::int32_t(w.width), w.y + std::int32_t(w.height)};
}

void fill_background(RootGrabber& grabber, std::optional<std::uint32_t> picture, Box box, const RootArea& area,
                     desktop::PixelBytes& rgba) {
  desktop::PixelBytes from;
  if (picture) {
    auto grabbed = grabber.grab({box.x0, box.y0, std::uint32_t(box.x1 - box.x0),
                                 std::uint32_t(box.y1 - box.y0)}, *picture);
    if (grabbed) from = std::move(*grabbed);
  }
  std::uint32_t box_width = box.x1 - box.x0;
  for (std::int32_t y = box.y0; y < box.y1; ++y) {
    std::uint8_t* row = &rgba[(std::size_t(y - area.y) * area.width + (box.x0 - area.x)) * 4];
    if (!from.empty()) {
      std::memcpy(row, &from[std::size_t(y - box.y0) * box_width * 4], box_width * 4);
    } else {
      for (std::uint32_t i = 0; i < box_width; ++i) {
        row[i * 4] = row[i * 4 + 1] = row[i * 4 + 2] = kBackgroundGrey;
        row[i * 4 + 3] = 255;
      }
    }
  }
}

// Paints the part `box` of `window`'s Composite pixmap over `rgba`; windows of depth 32 are
// blended by their (premultiplied) alpha.
void paint_window(x11::XConnection& x, RootGrabber& grabber, const TopWindow& window, Box box,
                  const RootArea& area, desktop::PixelBytes& rgba) {
  xcb_pixmap_t pixmap = xcb_generate_id(x.get());
  auto named = xcb_composite_name_window_pixmap_checked(x.get(), window.window, pixmap);
  if (xcb_generic_error_t* error = xcb_request_check(x.get(), named)) {
    std::free(error);
    return;
  }
  std::uint32_t box_width = box.x1 - box.x0;
  auto pixels = grabber.grab({box.x0 - window.x, box.y0 - window.y, box_width,
                              std::uint32_t(box.y1 - box.y0)}, pixmap);
  xcb_free_pixmap(x.get(), pixmap);
  if (!pixels) return;
  for (std::int32_t y = box.y0; y < box.y1; ++y) {
    std::uint8_t* row = &rgba[(std::size_t(y - area.y) * area.width + (box.x0 - area.x)) * 4];
    const std::uint8_t* source = &(*pixels)[std::size_t(y - box.y0) * box_width * 4];
    if (window.depth != 32) {
      std::memcpy(row, source, box_width * 4);
      continue;
    }
    for (std::uint32_t i = 0; i < box_width * 4; i += 4) {
      unsigned keep = 255 - source[i + 3];
      for (int c = 0; c < 3; ++c) row[i + c] = std::uint8_t(source[i + c] + row[i + c] * keep / 255);
      row[i + 3] = 255;
    }
  }
}

}  // namespace

void register_fixture_window(std::uint32_t window) {
  std::lock_guard lock(fixture_mutex());
  fixture_windows().insert(window);
  ++fixture_changes;
}

void unregister_fixture_window(std::uint32_t window) {
  std::lock_guard lock(fixture_mutex());
  fixture_windows().erase(window);
  ++fixture_changes;
}

bool is_fixture_window(std::uint32_t window) {
  std::lock_guard lock(fixture_mutex());
  return fixture_windows().contains(window);
}

std::uint64_t fixture_window_changes() {
  std::lock_guard lock(fixture_mutex());
  return fixture_changes;
}

std::vector<TopWindow> viewable_top_windows(x11::XConnection& x, std::uint32_t own_pid) {
  x11::Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  int count = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  std::vector<xcb_get_geometry_cookie_t> geometries;
  for (int i = 0; i < count; ++i) {
    attributes.push_back(xcb_get_window_attributes(x.get(), children[i]));
    geometries.push_back(xcb_get_geometry(x.get(), children[i]));
  }
  std::vector<TopWindow> windows;
  for (int i = 0; i < count; ++i) {
    x11::Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(x.get(), attributes[i], nullptr));
    x11::Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(x.get(), geometries[i], nullptr));
    if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
      continue;
    }
    windows.push_back({children[i], g->x, g->y, std::uint32_t(g->width + 2 * g->border_width),
                       std::uint32_t(g->height + 2 * g->border_width), g->depth, false});
  }
  std::vector<xcb_window_t> ids;
  for (const TopWindow& w : windows) ids.push_back(w.window);
  auto owners = find_owners(x, ids, own_pid);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    windows[i].own = owners[i].own && !owners[i].allowed;
  }
  return windows;
}

CompositionQuery::CompositionQuery(x11::XConnection& x) : x_(x) {
  std::string name = "_NET_WM_CM_S" + std::to_string(x.screen_number());
  owner_ = xcb_get_selection_owner(x.get(), x.atom(name));
  picture_ = xcb_get_property(x.get(), 0, x.root(), x.atom("_XROOTPMAP_ID"), XCB_ATOM_ANY, 0, 1);
}

CompositionQuery::~CompositionQuery() {
  if (owner_) xcb_discard_reply(x_.get(), owner_->sequence);
  if (picture_) xcb_discard_reply(x_.get(), picture_->sequence);
}

bool CompositionQuery::compositor_running() {
  if (!owner_) return false;
  x11::Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(x_.get(), *owner_, nullptr));
  owner_.reset();
  return owner && owner->owner != XCB_NONE;
}

std::optional<std::uint32_t> CompositionQuery::background_picture() {
  if (!picture_) return std::nullopt;
  x11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x_.get(), *picture_, nullptr));
  picture_.reset();
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

bool compositor_running(x11::XConnection& x) { return CompositionQuery(x).compositor_running(); }

void recompose_without_own(x11::XConnection& x, RootGrabber& grabber,
                           const std::vector<TopWindow>& windows, const RootArea& area,
                           std::optional<std::uint32_t> background, desktop::PixelBytes& rgba) {
  Box captured{area.x, area.y, area.x + std::int32_t(area.width), area.y + std::int32_t(area.height)};
  for (const TopWindow& own : windows) {
    if (!own.own) continue;
    Box region = intersect(box_of(own), captured);
    if (region.empty()) continue;
    fill_background(grabber, background, region, area, rgba);
    for (const TopWindow& other : windows) {
      if (other.own) continue;
      Box part = intersect(box_of(other), region);
      if (!part.empty()) paint_window(x, grabber, other, part, area, rgba);
    }
  }
}

OwnWindowsHidden::OwnWindowsHidden(x11::XConnection& x, const std::vector<TopWindow>& windows)
    : x_(x) {
  HiddenState& state = hidden_state();
  std::unique_lock lock(state.mutex);
  bool newly_hidden = false;
  for (const TopWindow& w : windows) {
    if (!w.own) continue;
    if (state.holders[w.window]++ == 0) {
      xcb_unmap_window(x_.get(), w.window);
      newly_hidden = true;
    }
    held_.push_back(w.window);
  }
  // Windows hidden by an earlier holder count too: they may still be in their repaint wait.
  for (const auto& [window, count] : state.holders) {
    if (count > 0 && std::find(held_.begin(), held_.end(), window) == held_.end()) {
      ++state.holders[window];
      held_.push_back(window);
    }
  }
  if (newly_hidden) {
    x_.sync();
    state.hidden_at = std::chrono::steady_clock::now();
  }
  auto ready_at = state.hidden_at + kRepaintWait;
  lock.unlock();
  if (!held_.empty()) std::this_thread::sleep_until(ready_at);
}

OwnWindowsHidden::~OwnWindowsHidden() {
  HiddenState& state = hidden_state();
  std::lock_guard lock(state.mutex);
  bool shown = false;
  for (xcb_window_t window : held_) {
    if (--state.holders[window] == 0) {
      state.holders.erase(window);
      xcb_map_window(x_.get(), window);
      shown = true;
    }
  }
  if (shown) x_.sync();
}

int hidden_holders(xcb_window_t window) {
  HiddenState& state = hidden_state();
  std::lock_guard lock(state.mutex);
  auto found = state.holders.find(window);
  return found == state.holders.end() ? 0 : found->second;
}

}  // namespace zanvel::platform::screen
