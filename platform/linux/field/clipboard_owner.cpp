#include "platform/linux/field/clipboard_owner.h"

#include <pthread.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zanvel::platform::field {
namespace {

constexpr const char* kPutContext = "put text on the clipboard";
// Room for the ChangeProperty request around the text.
constexpr std::size_t kRequestOverhead = 64;
// Targets that take the text as UTF-8, besides UTF8_STRING itself.
constexpr std::array<const char*, 3> kTextTargets = {"TEXT", "text/plain;charset=utf-8", "text/plain"};

std::size_t max_text_bytes(xcb_connection_t* connection) {
  return std::size_t(xcb_get_maximum_request_length(connection)) * 4 - kRequestOverhead;
}

}  // namespace

desktop::PortResult<std::unique_ptr<ClipboardOwner>> ClipboardOwner::create(std::shared_ptr<x11::XConnection> x) {
  const xcb_window_t window = xcb_generate_id(x->get());
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  auto cookie = xcb_create_window_checked(x->get(), XCB_COPY_FROM_PARENT, window, x->root(), 0, 0, 1, 1, 0,
                                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                                          &events);
  if (xcb_generic_error_t* error = xcb_request_check(x->get(), cookie)) {
    return std::unexpected(x11::take_error(kPutContext, error));
  }
  return std::unique_ptr<ClipboardOwner>(new ClipboardOwner(std::move(x), window));
}

ClipboardOwner::ClipboardOwner(std::shared_ptr<x11::XConnection> x, xcb_window_t window)
    : x_(std::move(x)),
      window_(window),
      clipboard_(x_->atom("CLIPBOARD")),
      targets_(x_->atom("TARGETS")),
      utf8_(x_->atom("UTF8_STRING")),
      quit_(x_->atom("_ZANVEL_CLIPBOARD_QUIT")) {
  for (const char* target : kTextTargets) x_->atom(target);
  thread_ = std::thread([this] { serve(); });
}

ClipboardOwner::~ClipboardOwner() {
  // The serving thread leaves on this message to its own window.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window_;
  message.type = quit_;
  xcb_send_event(x_->get(), 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(x_->get());
  thread_.join();
  xcb_destroy_window(x_->get(), window_);
  // A round trip: the server has dropped this owner before the destructor returns.
  std::free(xcb_get_input_focus_reply(x_->get(), xcb_get_input_focus(x_->get()), nullptr));
}

desktop::PortResult<void> ClipboardOwner::put(const std::string& text) {
  if (text.size() > max_text_bytes(x_->get())) {
    return std::unexpected(desktop::InputActionError::unavailable(kPutContext, "the text is too long for the clipboard"));
  }
  std::lock_guard lock(mutex_);
  text_ = text;
  xcb_set_selection_owner(x_->get(), window_, clipboard_, XCB_CURRENT_TIME);
  if (!owns()) {
    text_.reset();
    return std::unexpected(desktop::InputActionError::failed(kPutContext, "the X server kept another owner"));
  }
  return {};
}

void ClipboardOwner::release() {
  std::lock_guard lock(mutex_);
  if (!text_) return;
  if (owns()) {
    xcb_set_selection_owner(x_->get(), XCB_WINDOW_NONE, clipboard_, XCB_CURRENT_TIME);
    // A round trip: the server has taken the clear before release returns, so that another
    // program asking right after finds the clipboard empty.
    (void)owns();
  }
  text_.reset();
}

std::uint64_t ClipboardOwner::times_taken() {
  std::lock_guard lock(mutex_);
  return taken_;
}

bool ClipboardOwner::wait_taken_after(std::uint64_t seen, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return taken_changed_.wait_for(lock, limit, [&] { return taken_ > seen; });
}

bool ClipboardOwner::owns() {
  x11::Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(x_->get(), xcb_get_selection_owner(x_->get(), clipboard_), nullptr));
  return owner && owner->owner == window_;
}

void ClipboardOwner::drop_if_lost() {
  // A clear that was sent before a later put took the clipboard back changes nothing.
  std::lock_guard lock(mutex_);
  if (!owns()) text_.reset();
}

void ClipboardOwner::serve() {
  pthread_setname_np(pthread_self(), "zanvel-clipboard");
  while (xcb_generic_event_t* event = xcb_wait_for_event(x_->get())) {
    const std::uint8_t type = event->response_type & 0x7f;
    bool quit = false;
    if (type == XCB_SELECTION_REQUEST) {
      answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
    } else if (type == XCB_SELECTION_CLEAR) {
      drop_if_lost();
    } else if (type == XCB_CLIENT_MESSAGE) {
      quit = reinterpret_cast<xcb_client_message_event_t*>(event)->type == quit_;
    }
    std::free(event);
    if (quit) return;
  }
}

bool ClipboardOwner::send_text(const xcb_selection_request_event_t& request, xcb_atom_t property) {
  std::lock_guard lock(mutex_);
  if (!text_) return false;
  if (request.target == targets_) {
    std::vector<xcb_atom_t> offered = {targets_, utf8_};
    for (const char* target : kTextTargets) offered.push_back(x_->atom(target));
    xcb_change_property(x_->get(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                        offered.size(), offered.data());
    return true;
  }
  bool text_target = request.target == utf8_;
  for (const char* target : kTextTargets) text_target = text_target || request.target == x_->atom(target);
  if (!text_target) return false;
  xcb_change_property(x_->get(), XCB_PROP_MODE_REPLACE, request.requestor, property, utf8_, 8, text_->size(),
                      text_->data());
  ++taken_;
  taken_changed_.notify_all();
  return true;
}

void ClipboardOwner::answer(const xcb_selection_request_event_t& request) {
  // Clients of the old protocol leave the property out: the target names it then.
  const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
  const bool sent = request.selection == clipboard_ && send_text(request, property);
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = sent ? property : xcb_atom_t{XCB_ATOM_NONE};
  xcb_send_event(x_->get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  xcb_flush(x_->get());
}

}  // namespace zanvel::platform::field
