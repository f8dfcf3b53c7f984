// The chat window's commands through the dispatch frame, with a real session in a scratch home,
// a fake tools object and a fake island view.
#include "app/chat_commands/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "app/chat_commands/island_chat.h"
#include "core/chat/memory_repo.h"
#include "core/chat/tools.h"
#include "core/util/test_scratch.h"

namespace zanvel::chat_commands {
namespace {

using namespace std::chrono_literals;
using OrderedJson = nlohmann::ordered_json;

class FakeTools final : public chat::ChatTools {
 public:
  std::vector<tools::declarations::ToolDeclaration> declarations() const override {
    return {nlohmann::json{{"name", "remember"}, {"description", "d"}}};
  }
  std::string label(std::string_view name, const nlohmann::json& args) const override {
    return std::string(name) + ":" + args.value("x", "");
  }
  boost::asio::awaitable<nlohmann::json> run(std::string name, nlohmann::json args,
                                             std::string conversation) const override {
    co_return nlohmann::json{{"status", "ok"}, {"name", name}, {"args", args}, {"conversation", conversation}};
  }
  void note_user_turn(std::string_view, std::string_view) const override {}
};

class FakeIsland final : public IslandChatView {
 public:
  void show_chat(std::vector<chat::ChatLine> lines, bool replying, bool streaming, std::string action) override {
    std::lock_guard lock(mutex);
    shown.push_back({std::move(lines), replying, streaming, std::move(action)});
  }
  struct Shown {
    std::vector<chat::ChatLine> lines;
    bool replying;
    bool streaming;
    std::string action;
  };
  std::mutex mutex;
  std::vector<Shown> shown;
};

TEST(IslandChatLine, IsWrittenWithTheIslandsKeys) {
  EXPECT_EQ(island_line_json({"u", "hi", true}).dump(), R"({"id":"u","fromUser":true,"text":"hi"})");
}

class ChatCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = runtime::Runtime::create({.workers = 2, .blocking_threads = 2});
    ASSERT_TRUE(created);
    runtime_ = std::move(*created);
    chat::ChatSessionOptions options;
    options.home = home_.path();
    options.memory = chat::open_repo_memory(home_.path());
    options.tools = make_tools();
    session_ = chat::ChatSession::create(std::move(options));
    states_.manage(std::make_shared<ChatCommandState>(ChatCommandState{session_, nullptr}));
    table_ = build_chat_command_table();
    dispatcher_ = std::make_shared<commands::Dispatcher>(table_, commands::CoreHandles{&states_, nullptr, runtime_.get()});
  }

  // Runs one command and waits (bounded) for its reply, inline or from a task.
  commands::CommandResult call(std::string name, OrderedJson args = OrderedJson::object()) {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<commands::CommandResult> result;
    shell::InvokeRequest request{std::move(name), std::move(args), "chat"};
    const bool taken = dispatcher_->handle(std::move(request), [&](commands::CommandResult reply) {
      std::lock_guard lock(mutex);
      result = std::move(reply);
      done.notify_all();
    });
    EXPECT_TRUE(taken);
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, 10s, [&] { return result.has_value(); })) return std::unexpected(std::string("no reply"));
    return std::move(*result);
  }

  std::string read_file(const std::string& name) { return util::testing::file_text(home_ / "chats" / name); }

  virtual std::shared_ptr<chat::ChatTools> make_tools() { return std::make_shared<FakeTools>(); }

  util::testing::ScratchDir home_;
  std::shared_ptr<chat::ChatSession> session_;
  std::unique_ptr<runtime::Runtime> runtime_;
  shell::ManagedStates states_;
  std::shared_ptr<const commands::CommandTable> table_;
  std::shared_ptr<commands::Dispatcher> dispatcher_;
};

TEST_F(ChatCommandsTest, EveryChatRowIsAcceptedByTheWireTable) {
  EXPECT_TRUE(table_->faults().empty()) << table_->faults().front();
  for (const char* name : {"chat_tool_declarations", "chat_tool_label", "chat_tool_run", "chat_context",
                           "chat_store_load", "chat_store_write", "chat_store_delete", "chat_sync_island",
                           "chat_learn", "chat_consolidate", "chat_turn_start", "chat_turn_cancel",
                           "chat_turn_failed"}) {
    EXPECT_NE(table_->find(name), nullptr) << name;
  }
}

TEST_F(ChatCommandsTest, StoreCommandsWriteLoadDeleteAndReportErrors) {
  const struct {
    const char* command;
    OrderedJson args;
    std::optional<std::string> error;
  } cases[] = {
      {"chat_store_write", {{"name", "notes.txt"}, {"content", "x"}}, "chat storage error: invalid chat store name: notes.txt"},
      {"chat_store_delete", {{"name", "sub/a.json"}}, "chat storage error: invalid chat store name: sub/a.json"},
      {"chat_store_delete", {{"name", "missing.json"}}, std::nullopt},
      {"chat_store_write", {{"name", "c1.json"}, {"content", "{\"id\":\"c1\"}"}}, std::nullopt},
      {"chat_store_write", {{"name", "index.json"}, {"content", R"({"c1":{"summary":{"id":"c1","title":"T"}}})"}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = call(c.command, c.args);
    if (c.error) {
      ASSERT_FALSE(result) << c.command;
      EXPECT_EQ(result.error(), *c.error);
    } else {
      ASSERT_TRUE(result) << c.command << ": " << result.error();
      EXPECT_TRUE(result->is_null());
    }
  }
  auto listing = call("chat_store_load");
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ((*listing)["activeChatId"], "c1");
  EXPECT_EQ((*listing)["files"]["c1.json"], "{\"id\":\"c1\"}");
  EXPECT_EQ(listing->begin().key(), "files");

  ASSERT_TRUE(call("chat_store_delete", {{"name", "index.json"}}));
  auto emptied = call("chat_store_load");
  ASSERT_TRUE(emptied);
  EXPECT_NE((*emptied)["activeChatId"], "c1");
}

TEST_F(ChatCommandsTest, SequencedPageChangesApplyInOrderAndStaleOnesAreRefused) {
  auto listing = call("chat_store_load");
  ASSERT_TRUE(listing) << listing.error();
  const std::int64_t start = (*listing)["seq"].get<std::int64_t>();
  ASSERT_TRUE(call("chat_store_write", {{"name", "a.json"}, {"content", "new"}, {"seq", start + 7}}));
  auto stale = call("chat_store_write", {{"name", "a.json"}, {"content", "old"}, {"seq", start + 6}});
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "chat storage error: stale change of a.json");
  EXPECT_EQ(read_file("a.json"), "new");
  auto fractional = call("chat_store_write", {{"name", "a.json"}, {"content", "x"}, {"seq", 8.5}});
  EXPECT_FALSE(fractional);
  EXPECT_EQ(read_file("a.json"), "new");

  ASSERT_TRUE(call("chat_store_delete", {{"name", "a.json"}, {"seq", start + 9}}));
  auto resurrected = call("chat_store_write", {{"name", "a.json"}, {"content", "saved late"}, {"seq", start + 8}});
  ASSERT_FALSE(resurrected);
  EXPECT_EQ(resurrected.error(), "chat storage error: stale change of a.json");
  EXPECT_FALSE(std::filesystem::exists(home_ / "chats" / "a.json"));
  auto late_delete = call("chat_store_delete", {{"name", "a.json"}, {"seq", start + 9}});
  ASSERT_FALSE(late_delete);

  auto next = call("chat_store_load");
  ASSERT_TRUE(next);
  EXPECT_GT((*next)["seq"].get<std::int64_t>(), start + 9);
}

TEST_F(ChatCommandsTest, AChatWrittenWithItsEntryJoinsTheIndexBesideTheCoresChats) {
  chat::Chat island_chat;
  island_chat.id = "island";
  island_chat.title = "Drop";
  ASSERT_TRUE(session_->store().save_chat(island_chat));
  const OrderedJson entry = {{"summary", {{"id", "page"}, {"title", "Window"}, {"updated", 2.0}}}, {"base", nullptr},
                      {"dirty", true}};
  ASSERT_TRUE(call("chat_store_write", {{"name", "page.json"}, {"content", "{}"}, {"seq", 1}, {"entry", entry}}));
  auto index = chat::read_index(read_file("index.json"));
  ASSERT_TRUE(index);
  EXPECT_EQ(index->size(), 2u);
  EXPECT_EQ(index->at("page").summary.title, "Window");

  auto bad = call("chat_store_write", {{"name", "p2.json"}, {"content", "{}"}, {"entry", {{"summary", 1}}}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("chat storage error: unreadable index entry for p2.json")) << bad.error();

  auto only = call("chat_store_load", {{"names", OrderedJson::array({"index.json", "page.json"})}});
  ASSERT_TRUE(only);
  EXPECT_EQ((*only)["files"].size(), 2u);
  EXPECT_TRUE((*only)["files"].contains("page.json"));

  auto opening = call("chat_store_load", {{"names", OrderedJson::array({"index.json"})}, {"activeChat", true}});
  ASSERT_TRUE(opening) << opening.error();
  const std::string active = (*opening)["activeChatId"];
  EXPECT_EQ((*opening)["files"].size(), 2u);
  EXPECT_TRUE((*opening)["files"].contains(active + ".json")) << active;
}

TEST_F(ChatCommandsTest, ContextToolsAndArgumentRules) {
  auto context = call("chat_context", {{"chatId", "never-stored"}, {"latestUserText", ""}});
  ASSERT_TRUE(context) << context.error();
  EXPECT_FALSE((*context)["persona"].get<std::string>().empty());
  ASSERT_EQ((*context)["attachments"].size(), 1u);
  EXPECT_TRUE((*context)["attachments"][0]["text"].get<std::string>().starts_with("[Now: "));

  EXPECT_FALSE(call("chat_context", {{"chatId", "c"}, {"latestUserText", nullptr}}));
  EXPECT_FALSE(call("chat_context", {{"chatId", "c"}}));

  auto declarations = call("chat_tool_declarations");
  ASSERT_TRUE(declarations);
  EXPECT_EQ((*declarations)[0]["name"], "remember");
  EXPECT_EQ(*call("chat_tool_label", {{"name", "click"}, {"args", {{"x", "5"}}}}), "click:5");

  auto ran = call("chat_tool_run", {{"name", "remember"}, {"args", {{"text", "t"}}}, {"chatId", "page-chat"}});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ((*ran)["conversation"], "page-chat");
  EXPECT_EQ((*ran)["args"]["text"], "t");
  auto without_chat = call("chat_tool_run", {{"name", "remember"}, {"args", nullptr}});
  ASSERT_TRUE(without_chat);
  EXPECT_EQ((*without_chat)["conversation"], "");
}

TEST_F(ChatCommandsTest, SyncIslandMirrorsOnlyWhenTheIslandIsThere) {
  const OrderedJson args = {{"lines", OrderedJson::array({{{"id", "1"}, {"fromUser", true}, {"text", "hi"}}})},
                     {"replying", true},
                     {"streaming", false},
                     {"action", "Thinking"}};
  auto without_island = call("chat_sync_island", args);
  ASSERT_TRUE(without_island);
  EXPECT_TRUE(without_island->is_null());

  auto island = std::make_shared<FakeIsland>();
  states_.manage<IslandChatView>(island);
  ASSERT_TRUE(call("chat_sync_island", args));
  ASSERT_TRUE(call("chat_sync_island", {{"lines", OrderedJson::array()}, {"replying", false}, {"streaming", false},
                                        {"action", ""}}));
  OrderedJson bad = args;
  bad["lines"][0].erase("fromUser");
  auto refused = call("chat_sync_island", bad);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("missing field `fromUser`"), std::string::npos);

  std::lock_guard lock(island->mutex);
  ASSERT_EQ(island->shown.size(), 2u);
  EXPECT_EQ(island->shown[0].lines, (std::vector<chat::ChatLine>{{"1", "hi", true}}));
  EXPECT_TRUE(island->shown[0].replying);
  EXPECT_EQ(island->shown[0].action, "Thinking");
  EXPECT_TRUE(island->shown[1].lines.empty());
}

TEST_F(ChatCommandsTest, MemoryHandOffsAnswerNullAtOnce) {
  auto learned = call("chat_learn", {{"user", "hi"}, {"assistant", "hello!"}, {"actions", OrderedJson::array()}});
  ASSERT_TRUE(learned);
  EXPECT_TRUE(learned->is_null());
  auto consolidated = call("chat_consolidate", {{"transcript", "  "}});
  ASSERT_TRUE(consolidated);
  EXPECT_TRUE(consolidated->is_null());
  EXPECT_FALSE(call("chat_learn", {{"user", "hi"}, {"assistant", "x"}, {"actions", OrderedJson::array({1})}}));
}

TEST_F(ChatCommandsTest, TheChatShotHandlerServesOnlyTheChatCommands) {
  std::optional<commands::CommandResult> got;
  const commands::Reply reply = [&](commands::CommandResult result) { got = std::move(result); };
  shell::InvokeRequest other{"island_hoop_command", OrderedJson::object(), "chat"};
  EXPECT_FALSE(invoke_chat_commands(*dispatcher_, std::move(other), reply));
  EXPECT_EQ(other.command, "island_hoop_command");
  shell::InvokeRequest rects{"set_interactive", OrderedJson{{"rects", OrderedJson::array()}}, "chat"};
  EXPECT_TRUE(invoke_chat_commands(*dispatcher_, std::move(rects), reply));
  ASSERT_TRUE(got && *got);
  shell::InvokeRequest label{"chat_tool_label", OrderedJson{{"name", "n"}, {"args", OrderedJson::object()}}, "chat"};
  got.reset();
  EXPECT_TRUE(invoke_chat_commands(*dispatcher_, std::move(label), reply));
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, "n:");
}

// The chat's real tools behind the commands, as the chat window reaches them.
class ChatCommandsWithToolsTest : public ChatCommandsTest {
 protected:
  std::shared_ptr<chat::ChatTools> make_tools() override {
    return chat::make_chat_tools({.home = home_.path(), .runtime = runtime_.get()});
  }

  OrderedJson run_shell(const std::string& chat_id, const std::string& command) {
    auto ran = call("chat_tool_run", {{"name", "run_shell"}, {"args", {{"command", command}}}, {"chatId", chat_id}});
    EXPECT_TRUE(ran) << ran.error();
    return ran ? *ran : OrderedJson();
  }

  void user_turn(const std::string& chat_id) {
    ASSERT_TRUE(call("chat_context", {{"chatId", chat_id}, {"latestUserText", "yes, run it"}, {"userTurn", true}}));
  }
};

TEST_F(ChatCommandsWithToolsTest, AnApprovalGivenInOneChatRunsTheCommandThereAlone) {
  const std::string command = "echo approved";
  for (const char* chat_id : {"chat-a", "chat-b"}) {
    user_turn(chat_id);
    EXPECT_EQ(run_shell(chat_id, command)["confirm"], true) << chat_id;
  }
  // A context call without a user turn (the persona alone) approves nothing.
  ASSERT_TRUE(call("chat_context", {{"chatId", "chat-a"}, {"latestUserText", ""}}));
  EXPECT_EQ(run_shell("chat-a", command)["confirm"], true);

  user_turn("chat-a");
  const OrderedJson ran = run_shell("chat-a", command);
  EXPECT_EQ(ran.value("stdout", ""), "approved\n") << ran.dump();
  EXPECT_EQ(run_shell("chat-b", command)["confirm"], true);
}

}  // namespace
}  // namespace zanvel::chat_commands
