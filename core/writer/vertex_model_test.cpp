#include "core/writer/vertex_model.h"

#include <gtest/gtest.h>

#include "core/http/client.h"
#include "core/provider/provider_store.h"
#include "core/runtime/testing.h"
#include "core/secrets/secret_store.h"
#include "core/util/test_scratch.h"
#include "core/writer/selftest_mock.h"

namespace zanvel::writer::ports {
namespace {

using nlohmann::json;

// Records what the recall tool asks of the memory.
class RecordingMemory final : public chat::MemoryStore {
 public:
  struct Recall {
    std::string query, scope;
    std::int64_t days = 0;
    friend bool operator==(const Recall&, const Recall&) = default;
  };
  std::vector<Recall> recalls;

  bool remember(std::string_view, std::string_view, std::optional<std::string>, chat::MemoryShelf) override {
    return false;
  }
  std::string read_core() override { return {}; }
  std::vector<std::string> recent_sessions(std::size_t) override { return {}; }
  std::vector<chat::MemoryItem> list_items() override { return {}; }
  std::string recalled_memory_block(std::string_view, std::set<std::string>&, std::size_t, chat::LinkedNotes) override {
    return {};
  }
  json recall_activity(const std::filesystem::path&, std::string_view query, std::string_view scope,
                       std::int64_t days) override {
    recalls.push_back({std::string(query), std::string(scope), days});
    return json{{"ok", true}};
  }
  boost::asio::awaitable<void> extract_exchange(std::shared_ptr<chat::PassModel>, std::string, std::string,
                                                std::vector<std::string>) override {
    co_return;
  }
  boost::asio::awaitable<void> consolidate_session(std::shared_ptr<chat::PassModel>, std::string) override { co_return; }
};

class WriterToolPortTest : public runtime::testing::RuntimeFixture {
 protected:
  json call(std::string name, json arguments) {
    auto answer = runtime::testing::run_bounded(*runtime_, port_.call(std::move(name), std::move(arguments)));
    EXPECT_TRUE(answer) << answer.error();
    return answer.value_or(json());
  }

  std::shared_ptr<RecordingMemory> memory_ = std::make_shared<RecordingMemory>();
  WriterToolPort port_{"/nonexistent-home", memory_};
};

TEST_F(WriterToolPortTest, RecallArguments) {
  struct Case {
    json arguments;
    RecordingMemory::Recall expected;
  } cases[] = {
      {json{{"scope", "  memory "}, {"days", 7}, {"query", " lunch with Ana "}}, {" lunch with Ana ", "memory", 7}},
      {json{{"days", 0}}, {"", "all", 30}},
      {json{{"days", -3}}, {"", "all", 30}},
      {json{{"days", 2.5}}, {"", "all", 30}},
      {json{{"days", 4.0}, {"scope", "   "}}, {"", "all", 4}},
      {json{{"days", 18446744073709551615u}}, {"", "all", 30}},
      {json{{"days", "7"}, {"scope", 5}, {"query", 9}}, {"", "all", 30}},
      {json("not an object"), {"", "all", 30}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("recall", c.arguments), (json{{"ok", true}}));
    EXPECT_EQ(memory_->recalls.back(), c.expected) << c.arguments.dump();
  }
}

TEST_F(WriterToolPortTest, OtherTools) {
  EXPECT_EQ(call("draw", json::object()), (json{{"error", "Unknown tool draw"}}));
  const json snapshots = call("read_snapshots", json{{"ids", 12}});
  EXPECT_TRUE(snapshots.is_object());
  EXPECT_TRUE(memory_->recalls.empty());
}

TEST(WriterVertexModel, KeepsOnlyTheTwoTools) {
  const auto model = build_vertex_model(nullptr, "/home/x", nullptr);
  ASSERT_EQ(model->tools.size(), 2u);
  EXPECT_EQ(model->tools[0]["name"], "recall");
  EXPECT_EQ(model->tools[1]["name"], "read_snapshots");
  EXPECT_EQ(model->model, "gemini-3.5-flash-lite");
  EXPECT_EQ(model->timeout, std::chrono::seconds(8));
  EXPECT_EQ(model->home, "/home/x");
}

class WriterVertexModelLoop : public runtime::testing::RuntimeFixture {};

TEST_F(WriterVertexModelLoop, AnswersThroughTheMockModelServer) {
  auto server = selftest_mock::start(runtime_->executor());
  ASSERT_TRUE(server) << server.error();
  util::testing::ScratchDir folder;
  provider::ProviderSources sources;
  sources.provider_file = folder / "provider-writer-selftest.json";
  sources.profile_dir = folder.path();
  sources.home_dir = folder.path();
  sources.secrets = secrets::SecretStore::open(folder.path(), secrets::StoreMode::Selftest);
  sources.client = std::make_shared<::zanvel::http::Client>(runtime_->executor());
  sources.executor = runtime_->executor();
  auto provider = provider::Provider::create(std::move(sources));
  ASSERT_TRUE(provider) << provider.error();
  provider::ProviderSettings settings;
  settings.backend = provider::ProviderBackend::Custom;
  settings.text_key = "mock-probe-token-zq";
  settings.base_url = server->base_url();
  settings.chat_model = "writer-selftest";
  settings.fast_model = "writer-selftest";
  (void)(*provider)->save(settings);

  auto model = build_vertex_model(*provider, folder.path(), std::make_shared<RecordingMemory>());
  auto answer = runtime::testing::run_bounded(*runtime_, model->generate({"rules", R"({"scope":"reply"})", {}}));
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(*answer) << answer->error().debug();
  EXPECT_EQ(**answer, (json{{"operation", "replace"}, {"text", selftest_mock::kMockReplyText}}));
  server->stop();
}

}  // namespace
}  // namespace zanvel::writer::ports
