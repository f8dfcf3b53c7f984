#include "platform/linux/field/clipboard_owner.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/linux/field/clipboard_reader.h"

namespace zanvel::platform::field {
namespace {

constexpr std::chrono::seconds kLimit{5};

std::unique_ptr<ClipboardReader> reader_of_display() {
  auto opened = ClipboardReader::open();
  EXPECT_TRUE(opened) << opened.error().message();
  return std::move(*opened);
}

std::unique_ptr<ClipboardOwner> owner() {
  auto x = x11::XConnection::open();
  EXPECT_TRUE(x);
  auto made = ClipboardOwner::create(*x);
  EXPECT_TRUE(made) << made.error().message();
  return std::move(*made);
}

TEST(ClipboardOwner, AnotherClientPastesTheTextAsUtf8) {
  auto clipboard = owner();
  const std::string text = "first line\nr\u00e4ksm\u00f6rg\u00e5s \U0001F600";
  ASSERT_TRUE(clipboard->put(text));
  auto reader = reader_of_display();
  const std::uint64_t taken = clipboard->times_taken();
  for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "TEXT"}) {
    xcb_atom_t type = XCB_ATOM_NONE;
    EXPECT_EQ(reader->read(target, kLimit, &type), text) << target;
    EXPECT_EQ(type, reader->atom("UTF8_STRING")) << target;
  }
  EXPECT_EQ(clipboard->times_taken(), taken + 3);
  auto targets = reader->read("TARGETS", kLimit);
  ASSERT_TRUE(targets);
  const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets->data());
  EXPECT_NE(std::find(atoms, atoms + targets->size() / 4, reader->atom("UTF8_STRING")), atoms + targets->size() / 4);
  EXPECT_FALSE(reader->read("image/png", kLimit)) << "only text is offered";
  EXPECT_EQ(clipboard->times_taken(), taken + 3) << "asking for the targets takes no text";

  ASSERT_TRUE(clipboard->put("second"));
  EXPECT_EQ(reader->read("UTF8_STRING", kLimit), "second");
  EXPECT_TRUE(clipboard->wait_taken_after(taken + 3, std::chrono::milliseconds(0)));
  EXPECT_FALSE(clipboard->wait_taken_after(taken + 4, std::chrono::milliseconds(50)));
}

TEST(ClipboardOwner, TextBeyondOneRequestIsRefusedAndTheOldTextStays) {
  auto clipboard = owner();
  ASSERT_TRUE(clipboard->put("kept"));
  auto refused = clipboard->put(std::string(std::size_t(17) << 20, 'a'));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "put text on the clipboard is not available here: the text is too long for the clipboard");
  EXPECT_EQ(reader_of_display()->read("UTF8_STRING", kLimit), "kept");
}

TEST(ClipboardOwner, LatestOwnerAnswersAndItsEndEmptiesTheClipboard) {
  auto first = owner();
  ASSERT_TRUE(first->put("old text"));
  auto second = owner();
  ASSERT_TRUE(second->put("new text"));
  auto reader = reader_of_display();
  EXPECT_EQ(reader->read("UTF8_STRING", kLimit), "new text");
  second.reset();
  EXPECT_FALSE(reader->read("UTF8_STRING", kLimit)) << "the first owner lost the clipboard";
}

TEST(ClipboardOwner, ReleaseEmptiesTheClipboardOnlyWhileItHoldsIt) {
  auto first = owner();
  ASSERT_TRUE(first->put("mine"));
  auto reader = reader_of_display();
  first->release();
  EXPECT_EQ(reader->content(kLimit).kind, ClipboardContent::Kind::Empty);

  ASSERT_TRUE(first->put("mine again"));
  auto second = owner();
  ASSERT_TRUE(second->put("theirs"));
  first->release();
  EXPECT_EQ(reader->read("UTF8_STRING", kLimit), "theirs") << "a release after losing it takes nothing";
}

}  // namespace
}  // namespace zanvel::platform::field
