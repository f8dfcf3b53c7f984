#include "app/selftest/chat_shot_chat.h"

#include <functional>

#include <gtest/gtest.h>

#include "core/chat/store.h"
#include "core/util/test_scratch.h"

namespace zanvel::selftest::chat_shot {
namespace {

namespace fs = std::filesystem;

chat::ChatMessage message(std::string id, chat::ChatRole role, std::string text) {
  chat::ChatMessage m;
  m.id = std::move(id);
  m.role = role;
  m.text = std::move(text);
  return m;
}

chat::Chat saved(std::string id, double updated, std::vector<chat::ChatMessage> messages) {
  chat::Chat c;
  c.id = std::move(id);
  c.title = "t";
  c.updated = updated;
  c.messages = std::move(messages);
  return c;
}

class SavedChatLines : public ::testing::Test {
 public:
  // Writes each chat's file and an index entry for it.
  void save(const std::vector<chat::Chat>& chats) {
    chat::ChatIndex index;
    for (const chat::Chat& c : chats) {
      scratch_.write("chats/" + c.id + ".json", chat::write_chat(c));
      index[c.id] = {{c.id, c.title, c.updated, c.pinned, c.archived}, std::nullopt, false};
    }
    scratch_.write("chats/index.json", chat::write_index(index));
  }
  fs::path folder() const { return scratch_ / "chats"; }

  util::testing::ScratchDir scratch_;
};

TEST_F(SavedChatLines, FirstListedChatWithTextInMessageOrder) {
  save({saved("older", 100, {message("o1", chat::ChatRole::User, "old")}),
        saved("newer", 200,
              {message("n1", chat::ChatRole::User, "question"), message("n2", chat::ChatRole::Zanvel, ""),
               message("n3", chat::ChatRole::Zanvel, "answer")})});
  const auto lines = saved_chat_lines(folder());
  ASSERT_TRUE(lines);
  const std::vector<chat::ChatLine> expected = {{"n1", "question", true}, {"n3", "answer", false}};
  EXPECT_EQ(*lines, expected);
}

TEST_F(SavedChatLines, NoUsableChat) {
  struct Case {
    const char* name;
    std::function<void(SavedChatLines&)> prepare;
  };
  const std::vector<Case> cases = {
      {"no chats folder", [](SavedChatLines&) {}},
      {"every message empty",
       [](SavedChatLines& t) {
         t.save({saved("quiet", 1, {message("q1", chat::ChatRole::User, ""), message("q2", chat::ChatRole::Zanvel, "")})});
       }},
      {"every message white space",
       [](SavedChatLines& t) {
         t.save({saved("blank", 1,
                       {message("w1", chat::ChatRole::User, " "), message("w2", chat::ChatRole::Zanvel, "\n\t")})});
       }},
      {"index lists a chat without its file",
       [](SavedChatLines& t) {
         t.save({saved("gone", 1, {message("g1", chat::ChatRole::User, "hi")})});
         fs::remove(t.folder() / "gone.json");
       }},
      {"file is not a chat",
       [](SavedChatLines& t) {
         t.save({saved("bad", 1, {message("b1", chat::ChatRole::User, "hi")})});
         t.scratch_.write("chats/bad.json", "{\"id\": 3}");
       }},
      {"index does not read", [](SavedChatLines& t) { t.scratch_.write("chats/index.json", "{not json"); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder());
    c.prepare(*this);
    EXPECT_FALSE(saved_chat_lines(folder())) << c.name;
  }
}

TEST_F(SavedChatLines, IdThatLeavesTheFolderIsRefused) {
  scratch_.write("escape.json", chat::write_chat(saved("escape", 1, {message("e1", chat::ChatRole::User, "hi")})));
  chat::ChatIndex index;
  index["../escape"] = {{"../escape", "t", 1, false, false}, std::nullopt, false};
  scratch_.write("chats/index.json", chat::write_index(index));
  EXPECT_FALSE(saved_chat_lines(folder()));
}

TEST_F(SavedChatLines, ReadingLeavesADamagedStoreAsItIs) {
  save({saved("kept", 1, {message("k1", chat::ChatRole::User, "hi")})});
  scratch_.write("chats/index.json", "{not json");
  EXPECT_FALSE(saved_chat_lines(folder()));
  EXPECT_EQ(util::testing::names_in(folder()), (std::set<std::string>{"index.json", "kept.json"}));
  EXPECT_EQ(util::testing::file_text(folder() / "index.json"), "{not json");
}

TEST(DropChatRect, AtMost800By620CentredAtTheTop) {
  struct Case {
    std::uint32_t width, height;
    CropRect expected;
  };
  const std::vector<Case> cases = {
      {1920, 1080, {560, 0, 800, 620}},
      {801, 620, {0, 0, 800, 620}},
      {640, 480, {0, 0, 640, 480}},
      {1024, 600, {112, 0, 800, 600}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const CropRect r = drop_chat_rect(c.width, c.height);
    EXPECT_EQ(r.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(r.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(r.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(r.height, c.expected.height) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace zanvel::selftest::chat_shot
