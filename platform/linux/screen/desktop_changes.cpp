#include "platform/linux/screen/desktop_changes.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/randr.h>

#include <cerrno>

namespace zanvel::platform::screen {
namespace {

// How long the reader stays off the connection after it woke for data that was no event (the
// replies of a capture, taken by the thread that waits for them). While it waits on the socket
// the server must wake it for every reply, which slows a run of captures; events meanwhile wait
// in the socket, and any reply brings those sent before it, so none is missed.
constexpr int kRepliesPauseMs = 100;

}  // namespace

DesktopChanges::DesktopChanges(std::shared_ptr<x11::XConnection> x) : x_(std::move(x)) {
  stop_ = util::UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop_.valid() || !select_events()) return;
  thread_ = std::thread([this] { run(); });
}

DesktopChanges::~DesktopChanges() {
  if (!thread_.joinable()) return;
  std::uint64_t one = 1;
  (void)!write(stop_.get(), &one, sizeof one);
  thread_.join();
}

bool DesktopChanges::select_events() {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x_->get(), &xcb_randr_id);
  if (randr == nullptr || !randr->present) return false;
  randr_first_event_ = randr->first_event;
  std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  auto root = xcb_change_window_attributes_checked(x_->get(), x_->root(), XCB_CW_EVENT_MASK, &mask);
  auto monitors = xcb_randr_select_input_checked(
      x_->get(), x_->root(),
      XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
          XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
  bool selected = true;
  for (auto cookie : {root, monitors}) {
    if (xcb_generic_error_t* error = xcb_request_check(x_->get(), cookie)) {
      std::free(error);
      selected = false;
    }
  }
  return selected;
}

void DesktopChanges::count(const xcb_generic_event_t& event) {
  std::uint8_t type = event.response_type & 0x7f;
  if (type >= randr_first_event_ && type <= randr_first_event_ + XCB_RANDR_NOTIFY) {
    ++counts_.monitors;
    return;
  }
  switch (type) {
    case XCB_CONFIGURE_NOTIFY:
      if (reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == x_->root()) {
        ++counts_.monitors;
      } else {
        ++counts_.windows;
      }
      return;
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
      ++counts_.windows;
      return;
    default:
      return;  // errors of unchecked requests and events nobody here selected
  }
}

bool DesktopChanges::count_all(xcb_generic_event_t* (*next)(xcb_connection_t*)) {
  bool any = false;
  while (xcb_generic_event_t* event = next(x_->get())) {
    count(*event);
    std::free(event);
    any = true;
  }
  return any;
}

DesktopChanges::Counts DesktopChanges::catch_up() {
  std::lock_guard lock(mutex_);
  count_all(xcb_poll_for_queued_event);
  return counts_;
}

DesktopChanges::Counts DesktopChanges::read_arrived() {
  std::lock_guard lock(mutex_);
  count_all(xcb_poll_for_event);
  return counts_;
}

void DesktopChanges::run() {
  pollfd watched[2] = {{xcb_get_file_descriptor(x_->get()), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
  while (xcb_connection_has_error(x_->get()) == 0) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    std::unique_lock lock(mutex_);
    const bool any = count_all(xcb_poll_for_event);
    lock.unlock();
    if (!any && poll(&watched[1], 1, kRepliesPauseMs) > 0) return;
  }
}

}  // namespace zanvel::platform::screen
