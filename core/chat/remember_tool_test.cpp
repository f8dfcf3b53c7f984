#include "core/chat/remember_tool.h"

#include <gtest/gtest.h>

#include "core/chat/memory_fixture_for_tests.h"

namespace zanvel::chat {
namespace {

// Records every call and answers with a fixed result.
class RecordingMemory final : public MemoryStore {
 public:
  struct Call {
    std::string kind;
    std::string text;
    std::optional<std::string> title;
    MemoryShelf shelf;
  };
  bool answer = true;
  std::vector<Call> calls;

  bool remember(std::string_view kind, std::string_view text, std::optional<std::string> title,
                MemoryShelf shelf) override {
    calls.push_back({std::string(kind), std::string(text), std::move(title), shelf});
    return answer;
  }
  std::string read_core() override { return {}; }
  std::vector<std::string> recent_sessions(std::size_t) override { return {}; }
  std::vector<MemoryItem> list_items() override { return {}; }
  std::string recalled_memory_block(std::string_view, std::set<std::string>&, std::size_t, LinkedNotes) override {
    return {};
  }
  nlohmann::json recall_activity(const std::filesystem::path&, std::string_view, std::string_view,
                                 std::int64_t) override {
    return {};
  }
  boost::asio::awaitable<void> extract_exchange(std::shared_ptr<PassModel>, std::string, std::string,
                                                std::vector<std::string>) override {
    co_return;
  }
  boost::asio::awaitable<void> consolidate_session(std::shared_ptr<PassModel>, std::string) override { co_return; }
};

TEST(RememberTool, ChoosesKindTitleAndTextAsTheStoreExpects) {
  const struct {
    const char* name;
    nlohmann::json args;
    std::string kind;
    std::string text;
    std::optional<std::string> title;
  } cases[] = {
      {"defaults to fact", {{"text", "  likes tea "}}, "fact", "  likes tea ", std::nullopt},
      {"source makes a saved item", {{"text", "x"}, {"source", " a book "}}, "saved", "x", std::nullopt},
      {"collection makes a saved item", {{"text", "x"}, {"collection", "recipes"}}, "saved", "x", std::nullopt},
      {"blank source is no source", {{"text", "x"}, {"source", "   "}}, "fact", "x", std::nullopt},
      {"kind passed on trimmed", {{"text", "x"}, {"kind", " person "}, {"source", "s"}}, "person", "x", std::nullopt},
      {"core kind", {{"text", "x"}, {"kind", "core"}}, "core", "x", std::nullopt},
      {"title trimmed", {{"text", "x"}, {"title", "  Tea  "}}, "fact", "x", "Tea"},
      {"blank title absent", {{"text", "x"}, {"title", "   "}}, "fact", "x", std::nullopt},
      {"blank url does not block", {{"text", "x"}, {"url", "  "}}, "fact", "x", std::nullopt},
      {"non-text values count as empty", {{"text", 5}, {"kind", true}, {"title", nullptr}}, "fact", "", std::nullopt},
      {"not an object", nlohmann::json::array({1, 2}), "fact", "", std::nullopt},
  };
  for (const auto& c : cases) {
    RecordingMemory memory;
    const auto answer = tools::remember(c.args, memory);
    EXPECT_EQ(answer, (nlohmann::json{{"ok", true}, {"stored", true}})) << c.name;
    ASSERT_EQ(memory.calls.size(), 1u) << c.name;
    EXPECT_EQ(memory.calls[0].kind, c.kind) << c.name;
    EXPECT_EQ(memory.calls[0].text, c.text) << c.name;
    EXPECT_EQ(memory.calls[0].title, c.title) << c.name;
    EXPECT_EQ(memory.calls[0].shelf, MemoryShelf::Inbox) << c.name;
  }
}

TEST(RememberTool, WebLinksAreRefusedAndNothingIsSaved) {
  RecordingMemory memory;
  const auto answer = tools::remember({{"url", " https://example.com "}, {"text", "x"}}, memory);
  EXPECT_EQ(answer, (nlohmann::json{{"error", "Saving web links is not available on this system yet."}}));
  EXPECT_TRUE(memory.calls.empty());
}

TEST(RememberTool, OkEvenWhenTheStoreKeptNothing) {
  RecordingMemory memory;
  memory.answer = false;
  EXPECT_EQ(tools::remember({{"text", "dup"}}, memory), (nlohmann::json{{"ok", true}, {"stored", false}}));

  testing::ScratchMemory scratch;
  auto& real = *scratch.memory();
  EXPECT_EQ(tools::remember({{"text", "The user likes tea."}}, real)["stored"], true);
  EXPECT_EQ(tools::remember({{"text", "The user likes tea."}}, real)["stored"], false);
  EXPECT_EQ(tools::remember({{"text", "   "}}, real)["stored"], false);
}

}  // namespace
}  // namespace zanvel::chat
