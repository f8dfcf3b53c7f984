// The chat's two latencies: what the core adds between chat_turn_start and the first
// "chat-turn-event" chunk (a loopback model whose own delay is taken out), and chat_store_load
// with 1,000 stored chats. Prints the median and the 90th percentile of each.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/chat/memory_repo.h"
#include "core/chat/session.h"
#include "core/chat/tools.h"
#include "core/chat/turn_stream.h"
#include "core/http/client.h"
#include "core/net/http_server.h"
#include "core/net/replies.h"
#include "core/provider/provider_store.h"
#include "core/runtime/runtime.h"
#include "core/runtime/timer.h"
#include "core/secrets/secret_store.h"
#include "core/util/scratch_folder.h"

namespace {

using namespace zanvel;
using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr int kTurns = 60;
constexpr int kLoads = 15;
constexpr int kStoredChats = 1000;
constexpr std::chrono::milliseconds kMockDelay{20};

struct Percentiles {
  double median = 0;
  double p90 = 0;
};

Percentiles percentiles(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values[values.size() * 9 / 10]};
}

// How long the model itself took from a request's arrival to its first chunk.
class MockTiming {
 public:
  void record(Micros took) {
    std::lock_guard lock(mutex_);
    last_ = took;
  }
  Micros last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  std::mutex mutex_;
  Micros last_{};
};

std::shared_ptr<provider::Provider> loopback_provider(const std::filesystem::path& folder, const std::string& base,
                                                      runtime::Runtime& runtime) {
  provider::ProviderSources sources;
  sources.provider_file = folder / "provider.json";
  sources.profile_dir = folder;
  sources.home_dir = folder;
  sources.secrets = secrets::SecretStore::open(folder, secrets::StoreMode::Selftest);
  sources.client = std::make_shared<http::Client>(runtime.executor());
  sources.executor = runtime.executor();
  auto created = provider::Provider::create(std::move(sources));
  if (!created) {
    std::fprintf(stderr, "bench: %s\n", created.error().c_str());
    std::exit(1);
  }
  provider::ProviderSettings settings;
  settings.backend = provider::ProviderBackend::Gemini;
  settings.gemini_key = "bench-key";
  (void)(*created)->save(settings);
  (*created)->with_config([&](provider::ProviderConfig& config) { config.bases.gemini_api = base; });
  return *created;
}

Percentiles first_chunk_latency(runtime::Runtime& runtime, const std::filesystem::path& folder) {
  MockTiming timing;
  const std::string frame =
      "data: " + Json{{"candidates", Json::array({{{"content", {{"parts", Json::array({{{"text", "Hi"}}})},
                                                                 {"role", "model"}}}}})}}.dump() + "\n\n";
  auto server = net::HttpServer::start(runtime.executor(), [&](const net::Request&, net::ResponseWriter& writer)
                                                               -> boost::asio::awaitable<void> {
    const auto arrived = SteadyClock::now();
    co_await writer.start_stream(200, net::event_stream_headers());
    co_await runtime::sleep_for(kMockDelay);
    timing.record(SteadyClock::now() - arrived);
    co_await writer.write_chunk(frame);
    co_await writer.finish();
  });
  if (!server) std::exit(1);
  auto provider = loopback_provider(folder, (*server)->base_url(), runtime);

  std::atomic<SteadyClock::rep> first_chunk{0};
  std::atomic<bool> done{false};
  auto turns = std::make_shared<chat::RunningTurns>(runtime.executor(), provider, [&](const Json& payload) {
    if (payload["kind"] == "chunk" && first_chunk.load() == 0) {
      first_chunk.store(SteadyClock::now().time_since_epoch().count());
    }
    if (payload["kind"] != "chunk") done.store(true);
  });

  const nlohmann::ordered_json page_body = nlohmann::ordered_json::parse(
      R"({"contents":[{"role":"user","parts":[{"text":"Hello there"}]}],"tools":[{"functionDeclarations":[]}]})");
  std::vector<double> added;
  for (int i = 0; i < kTurns; ++i) {
    first_chunk.store(0);
    done.store(false);
    const auto started = SteadyClock::now();
    // What chat_turn_start does with the page's body before it hands it on.
    turns->start(fmt::format("turn-{}", i), "gemini-3.8-flash", Json::parse(page_body.dump()));
    while (!done.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    const SteadyClock::time_point first{SteadyClock::duration(first_chunk.load())};
    if (i > 2) added.push_back(Micros(first - started).count() - timing.last().count());
  }
  (*server)->stop();
  return percentiles(added);
}

chat::Chat stored_chat(int number) {
  chat::Chat chat;
  chat.id = chat::new_uuid();
  chat.title = fmt::format("Chat number {}", number);
  chat.updated = 1.7e9 + number;
  for (int m = 0; m < 6; ++m) {
    chat.messages.push_back(chat::new_message(m % 2 == 0 ? chat::ChatRole::User : chat::ChatRole::Zanvel,
                                              std::string(200, static_cast<char>('a' + m))));
  }
  return chat;
}

Percentiles store_load_time(runtime::Runtime& runtime, const std::filesystem::path& home) {
  auto provider = loopback_provider(home, "http://127.0.0.1:9", runtime);
  auto memory = chat::open_repo_memory(home);
  auto tools = chat::make_chat_tools({.home = home, .memory = memory, .provider = provider, .runtime = &runtime});
  auto session = chat::ChatSession::create(
      {.home = home, .settings = nullptr, .provider = provider, .memory = memory, .tools = tools});
  for (int i = 0; i < kStoredChats; ++i) {
    if (!session->store().save_chat(stored_chat(i))) std::exit(1);
  }
  std::vector<double> took;
  for (int i = 0; i < kLoads; ++i) {
    const auto started = SteadyClock::now();
    const auto listing = session->load_store();
    nlohmann::ordered_json files = nlohmann::ordered_json::object();
    for (const auto& [name, text] : listing.files) files[name] = text;
    nlohmann::ordered_json reply{{"files", std::move(files)}, {"activeChatId", listing.active_chat_id}};
    took.push_back(Micros(SteadyClock::now() - started).count());
    if (reply["files"].size() != kStoredChats + 1) {
      std::fprintf(stderr, "bench: listed %zu files\n", reply["files"].size());
      std::exit(1);
    }
  }
  return percentiles(took);
}

}  // namespace

int main() {
  auto scratch_folder = util::ScratchFolder::create_temporary("zanvel-bench-chat-");
  if (!scratch_folder) return 1;
  const std::filesystem::path& scratch = scratch_folder->path();
  std::filesystem::create_directories(scratch / "turns");
  std::filesystem::create_directories(scratch / "home");
  // Log lines and anything that looks for a home folder stay in the scratch folder.
  ::setenv("HOME", scratch.c_str(), 1);
  ::setenv("ZANVEL_HOME", (scratch / "zanvel").c_str(), 1);
  auto created = runtime::Runtime::create({.workers = 4, .blocking_threads = 2});
  if (!created) return 1;
  auto& runtime = **created;

  const Percentiles added = first_chunk_latency(runtime, scratch / "turns");
  std::printf("chat_turn_start to first chunk, minus the mock's %lld ms: median %.0f us, p90 %.0f us (%d turns)\n",
              static_cast<long long>(kMockDelay.count()), added.median, added.p90, kTurns);
  const Percentiles load = store_load_time(runtime, scratch / "home");
  std::printf("chat_store_load with %d chats: median %.1f ms, p90 %.1f ms (%d loads)\n", kStoredChats,
              load.median / 1000, load.p90 / 1000, kLoads);
  runtime.shutdown();
  return 0;
}
