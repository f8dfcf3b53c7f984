#include "platform/linux/field/clipboard_reader.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/linux/field/clipboard_owner.h"

namespace zanvel::platform::field {
namespace {

using namespace std::chrono_literals;

// Another program holding the clipboard with the targets it names; a silent one never answers.
class RawOwner {
 public:
  RawOwner(std::vector<std::string> targets, bool silent) : x_(*x11::XConnection::open()), silent_(silent) {
    for (const auto& name : targets) targets_.push_back(x_->atom(name));
    window_ = xcb_generate_id(x_->get());
    xcb_create_window(x_->get(), XCB_COPY_FROM_PARENT, window_, x_->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(x_->get(), window_, x_->atom("CLIPBOARD"), XCB_CURRENT_TIME);
    x_->sync();
    thread_ = std::thread([this] { serve(); });
  }
  ~RawOwner() {
    // The serving thread leaves on a message to its own window.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = x_->atom("_ZANVEL_TEST_QUIT");
    xcb_send_event(x_->get(), 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(x_->get());
    thread_.join();
    xcb_destroy_window(x_->get(), window_);
    x_->sync();
  }

 private:
  void serve() {
    while (xcb_generic_event_t* event = xcb_wait_for_event(x_->get())) {
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_SELECTION_REQUEST && !silent_) {
        answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
      }
      std::free(event);
      if (type == XCB_CLIENT_MESSAGE) return;
    }
  }
  void answer(const xcb_selection_request_event_t& request) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_ATOM_NONE;
    if (request.target == x_->atom("TARGETS")) {
      xcb_change_property(x_->get(), XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32,
                          targets_.size(), targets_.data());
      notify.property = request.property;
    }
    xcb_send_event(x_->get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(x_->get());
  }

  std::shared_ptr<x11::XConnection> x_;
  bool silent_;
  std::vector<xcb_atom_t> targets_;
  xcb_window_t window_ = 0;
  std::thread thread_;
};

std::unique_ptr<ClipboardReader> reader() {
  auto opened = ClipboardReader::open();
  EXPECT_TRUE(opened) << opened.error().message();
  return std::move(*opened);
}

TEST(ClipboardReader, SaysWhetherTheClipboardCanBePutBackAsText) {
  auto x = x11::XConnection::open();
  ASSERT_TRUE(x);
  auto owner = *ClipboardOwner::create(*x);
  ASSERT_TRUE(owner->put("kept text\nsecond line"));
  auto read = reader()->content(1s);
  EXPECT_EQ(read.kind, ClipboardContent::Kind::Text);
  EXPECT_EQ(read.text, "kept text\nsecond line");

  owner->release();
  EXPECT_EQ(reader()->content(1s).kind, ClipboardContent::Kind::Empty);
}

TEST(ClipboardReader, AnythingBesidesPlainTextOrNoAnswerIsOther) {
  struct Case {
    const char* what;
    std::vector<std::string> targets;
    bool silent;
  };
  for (const Case& c : std::vector<Case>{{"an image", {"TARGETS", "image/png"}, false},
                                         {"rich text beside plain", {"TARGETS", "UTF8_STRING", "text/html"}, false},
                                         {"no targets", {}, false},
                                         {"an owner that never answers", {"TARGETS", "UTF8_STRING"}, true}}) {
    RawOwner owner(c.targets, c.silent);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(reader()->content(300ms).kind, ClipboardContent::Kind::Other) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << c.what;
  }
}

}  // namespace
}  // namespace zanvel::platform::field
