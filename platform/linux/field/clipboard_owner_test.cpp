#include "platform/linux/field/clipboard_owner.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/linux/field/clipboard_reader_for_tests.h"

namespace zanvel::platform::field {
namespace {

using testing::ClipboardReader;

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
  ClipboardReader reader;
  for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "TEXT"}) {
    xcb_atom_t type = XCB_ATOM_NONE;
    EXPECT_EQ(reader.read(target, &type), text) << target;
    EXPECT_EQ(type, reader.atom("UTF8_STRING")) << target;
  }
  auto targets = reader.read("TARGETS");
  ASSERT_TRUE(targets);
  const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets->data());
  EXPECT_NE(std::find(atoms, atoms + targets->size() / 4, reader.atom("UTF8_STRING")), atoms + targets->size() / 4);
  EXPECT_FALSE(reader.read("image/png")) << "only text is offered";

  ASSERT_TRUE(clipboard->put("second"));
  EXPECT_EQ(reader.read("UTF8_STRING"), "second");
}

TEST(ClipboardOwner, TextBeyondOneRequestIsRefusedAndTheOldTextStays) {
  auto clipboard = owner();
  ASSERT_TRUE(clipboard->put("kept"));
  auto refused = clipboard->put(std::string(std::size_t(17) << 20, 'a'));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "put text on the clipboard is not available here: the text is too long for the clipboard");
  ClipboardReader reader;
  EXPECT_EQ(reader.read("UTF8_STRING"), "kept");
}

TEST(ClipboardOwner, LatestOwnerAnswersAndItsEndEmptiesTheClipboard) {
  auto first = owner();
  ASSERT_TRUE(first->put("old text"));
  auto second = owner();
  ASSERT_TRUE(second->put("new text"));
  ClipboardReader reader;
  EXPECT_EQ(reader.read("UTF8_STRING"), "new text");
  second.reset();
  EXPECT_FALSE(reader.read("UTF8_STRING")) << "the first owner lost the clipboard";
}

}  // namespace
}  // namespace zanvel::platform::field
