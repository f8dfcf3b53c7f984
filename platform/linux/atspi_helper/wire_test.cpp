#include "platform/linux/atspi_helper/wire.h"

#include <gtest/gtest.h>

namespace zanvel::platform::atspi_helper {
namespace {

using desktop::InputActionError;

TEST(HelperWire, EveryMessageKindReadsBackFromItsOneLine) {
  const std::vector<HelperMessage> messages = {
      CallRequest{7, "field.read", 1500, {{"active", {{"pid", 42}, {"title", "Notes\nline two"}}}}},
      CallRequest{8, "tabs.list", 5000, nlohmann::ordered_json::object()},
      CallReply{7, nullptr},
      CallReply{9, {{"text", "caf\u00e9 \U0001F600"}, {"list", {1, 2, 3}}}},
      CallFailure{10, ErrorKind::NotAllowed, "write secure field", ""},
      CallFailure{11, ErrorKind::Failed, "AT-SPI browser tabs", "the bus gave no answer"},
      HelperEvent{std::string(kFocusEvent)},
      HelperEvent{std::string(kReadyEvent)},
  };
  for (const HelperMessage& message : messages) {
    const std::string line = encode(message);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    auto back = decode(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back) << line << back.error();
    EXPECT_EQ(encode(*back), line);
    EXPECT_EQ(back->index(), message.index()) << line;
  }
}

TEST(HelperWire, MalformedLinesAreRefused) {
  for (const char* line : {"", "not json", "{}", R"({"kind":"shout","id":1})", R"({"kind":"reply","value":1})",
                           R"({"kind":"call","id":-1,"call":"x","limit_ms":1,"args":{}})",
                           R"({"kind":"failure","id":1,"error":"exploded","context":"c","detail":"d"})",
                           R"({"kind":"event","name":"focus"} trailing)"}) {
    EXPECT_FALSE(decode(line)) << line;
  }
}

TEST(HelperWire, ErrorsCrossWithTheirKindAndText) {
  for (const InputActionError& error :
       {InputActionError::unavailable("read field", "no bus"), InputActionError::not_allowed("write secure field"),
        InputActionError::failed("switch tab", "Tab no longer exists")}) {
    const CallFailure failure = failure_of(3, error);
    EXPECT_EQ(failure.id, 3u);
    auto line = encode(failure);
    auto back = decode(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(error_of(std::get<CallFailure>(*back)), error) << error.message();
  }
}

TEST(HelperWire, LinesAreCutWhereverTheBytesBreak) {
  LineBuffer buffer;
  buffer.append("first\nsec");
  EXPECT_EQ(buffer.next_line(), "first");
  EXPECT_EQ(buffer.next_line(), std::nullopt);
  buffer.append("ond");
  EXPECT_EQ(buffer.next_line(), std::nullopt);
  buffer.append("\n\nthird\n");
  EXPECT_EQ(buffer.next_line(), "second");
  EXPECT_EQ(buffer.next_line(), "");
  EXPECT_EQ(buffer.next_line(), "third");
  EXPECT_EQ(buffer.next_line(), std::nullopt);
  EXPECT_FALSE(buffer.overflowed());
}

TEST(HelperWire, ALineWithoutEndBeyondTheLimitSpoilsTheStream) {
  LineBuffer buffer;
  const std::string chunk(1 << 20, 'x');
  for (std::size_t sent = 0; sent <= LineBuffer::kLineLimit; sent += chunk.size()) buffer.append(chunk);
  EXPECT_TRUE(buffer.overflowed());
  buffer.append("\n");
  EXPECT_EQ(buffer.next_line(), std::nullopt);
}

}  // namespace
}  // namespace zanvel::platform::atspi_helper
