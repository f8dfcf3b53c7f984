// A dictation into a real field (run under scripts/with-display.sh): the text view of the writer
// fixture program read and written over AT-SPI and XTest, a fixed transcript, and the
// writer's model port answering from a loopback model server after a fixed delay. Measures from
// the submitted dictation to its 200 characters in the field, less the time the server waited,
// once as an insert at the caret (typed) and once as a whole-field write, beside bare XTest typing
// of the same characters into the same field. Goals: the insert within 1.25x bare typing; the
// whole-field write no slower than bare typing. Prints medians.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/chat/memory_repo.h"
#include "core/net/http_server.h"
#include "core/provider/selftest/fixture_provider.h"
#include "core/runtime/runtime.h"
#include "core/runtime/timer.h"
#include "core/settings/settings_store.h"
#include "core/writer/dictation_recorder.h"
#include "core/writer/vertex_model.h"
#include "core/writer/window_fixture.h"
#include "platform/linux/field/atspi_field.h"

namespace {

using namespace zanvel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kSamples = 7;
constexpr auto kModelDelay = 100ms;
constexpr const char* kStart = "Notes: ";

std::string two_hundred_characters() {
  std::string text;
  const std::string words = "move the weekly review to thursday afternoon and ask everyone to bring numbers ";
  while (text.size() < 200) text += words;
  text.resize(200);
  return text;
}

double median_ms(std::vector<Clock::duration> samples) {
  std::sort(samples.begin(), samples.end());
  return std::chrono::duration<double, std::milli>(samples[samples.size() / 2]).count();
}

// The microphone of a dictation whose transcript is fixed: it hears nothing.
class SilentMicrophone final : public writer::DictationMicrophone {
 public:
  void open(agent::DictationFeed) override {}
  void close() override {}
};

class FixedTranscriber final : public writer::DictationTranscriber {
 public:
  std::string debug_name() const override { return "FixedTranscriber"; }
  boost::asio::awaitable<std::expected<std::string, writer::WriterError>> transcribe(std::vector<float>) override {
    co_return std::string("write my note");
  }
};

// An OpenAI-compatible stand-in that answers every request with `reply` after kModelDelay; it
// notes how long it really waited.
struct ModelServer {
  std::shared_ptr<json> reply = std::make_shared<json>();
  std::shared_ptr<std::atomic<Clock::rep>> waited = std::make_shared<std::atomic<Clock::rep>>(0);
  std::unique_ptr<net::HttpServer> server;

  bool start(boost::asio::any_io_executor executor) {
    auto reply_slot = reply;
    auto waited_slot = waited;
    net::Handler handler = [reply_slot, waited_slot](const net::Request&,
                                                     net::ResponseWriter& writer) -> boost::asio::awaitable<void> {
      const auto start = Clock::now();
      co_await runtime::sleep_for(kModelDelay);
      waited_slot->store((Clock::now() - start).count());
      const json body{{"choices", json::array({{{"message", {{"content", reply_slot->dump()}, {"role", "assistant"}}}}})}};
      net::Response response;
      response.headers.set("Content-Type", "application/json");
      response.body = body.dump();
      co_await writer.send(std::move(response));
    };
    auto started = net::HttpServer::start(std::move(executor), std::move(handler));
    if (!started) return false;
    server = std::move(*started);
    return true;
  }
};

std::shared_ptr<platform::field::AtspiField> field_port() {
  auto keys = platform::x11::XConnection::open();
  auto windows_x = platform::x11::XConnection::open();
  auto clipboard_x = platform::x11::XConnection::open();
  if (!keys || !windows_x || !clipboard_x) return nullptr;
  auto windows = platform::desktop_port::X11Desktop::create(*windows_x);
  auto clipboard = platform::field::ClipboardOwner::create(*clipboard_x);
  if (!windows || !clipboard) return nullptr;
  return std::make_shared<platform::field::AtspiField>(*keys, *windows, std::move(*clipboard));
}

// Polls the fixture's text view until it holds `text`; false after 20 s.
bool wait_for_text(writer::WindowWriterFixture& fixture, const std::string& text) {
  const auto until = Clock::now() + 20s;
  while (Clock::now() < until) {
    if (fixture.text().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// The view holds kStart with the caret at its end, focused.
bool reset_field(writer::WindowWriterFixture& fixture) {
  return fixture.focus(kStart, std::string_view(kStart).size(), 0).has_value();
}

struct Bench {
  runtime::Runtime& runtime;
  std::shared_ptr<writer::WindowWriterFixture> fixture;
  std::shared_ptr<writer::WriterService> service;
  std::shared_ptr<writer::DictationRecorder> recorder;
  ModelServer& model;
  std::string text = two_hundred_characters();

  std::optional<Clock::duration> bare_typing() {
    if (!reset_field(*fixture)) return std::nullopt;
    platform::input::KeySender keys(*platform::x11::XConnection::open());
    const auto start = Clock::now();
    if (!keys.send_unicode(text)) return std::nullopt;
    if (!wait_for_text(*fixture, text)) return std::nullopt;
    return Clock::now() - start;
  }

  // From the submitted dictation to the text in the field, less the model's delay.
  std::optional<Clock::duration> dictation(const json& reply) {
    if (!reset_field(*fixture)) return std::nullopt;
    *model.reply = reply;
    if (!writer::service::open_edit(*service)) return std::nullopt;
    recorder->start();
    const auto start = Clock::now();
    auto submitted = runtime.block_on(recorder->submit(nullptr));
    if (!submitted || !*submitted) return std::nullopt;
    if (!wait_for_text(*fixture, text)) return std::nullopt;
    return Clock::now() - start - Clock::duration(model.waited->load());
  }
};

int report(const char* what, const std::vector<Clock::duration>& measured, double bare, double limit) {
  const double ms = median_ms(measured);
  std::printf("%-28s %8.1f ms   goal <= %.1f ms (%.2fx bare typing)  %s\n", what, ms, bare * limit, limit,
              ms <= bare * limit ? "met" : "MISSED");
  return ms <= bare * limit ? 0 : 1;
}

}  // namespace

int main() {
  std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("writer-dictation-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch / "home");
  if (std::getenv("ZANVEL_HOME") == nullptr) setenv("ZANVEL_HOME", (scratch / "home").c_str(), 1);
  const std::filesystem::path home = std::getenv("ZANVEL_HOME");

  auto runtime = runtime::Runtime::create({.workers = 2, .blocking_threads = 2});
  auto port = field_port();
  auto settings = settings::SettingsStore::open(home, {});
  ModelServer model;
  if (!runtime || !port || !settings || !model.start((*runtime)->executor())) {
    std::fprintf(stderr, "writer_dictation: needs the X display of scripts/with-display.sh\n");
    return 2;
  }
  auto fixture = writer::WindowWriterFixture::open(port, ZANVEL_WRITER_FIXTURE);
  if (!fixture) {
    std::fprintf(stderr, "writer_dictation: %s\n", fixture.error().c_str());
    return 2;
  }

  auto memory = chat::open_repo_memory(home);
  auto provider = provider::selftest::fixture_provider(
      home, (*runtime)->executor(),
      {"provider-writer-bench.json", model.server->base_url() + "/v1", "bench-token", "writer-bench", "writer-bench"});
  if (!provider) {
    std::fprintf(stderr, "writer_dictation: %s\n", provider.error().c_str());
    return 2;
  }
  auto service = std::make_shared<writer::WriterService>(writer::WriterPorts{
      port, writer::ports::build_vertex_model(*provider, home, memory), memory, *settings,
      std::make_shared<writer::NullWindowContext>(), std::make_shared<FixedTranscriber>()});
  Bench bench{**runtime, *fixture, service,
              writer::DictationRecorder::create(service, std::make_shared<SilentMicrophone>()), model};

  std::vector<Clock::duration> bare, insert, whole;
  for (int i = 0; i < kSamples; ++i) {
    auto typed = bench.bare_typing();
    auto inserted = bench.dictation(json{{"operation", "insert"}, {"text", bench.text}});
    auto written = bench.dictation(json{{"operation", "replace"}, {"text", bench.text}});
    if (!typed || !inserted || !written) {
      std::fprintf(stderr, "writer_dictation: sample %d failed (typed %d, insert %d, whole %d)\n", i, !!typed,
                   !!inserted, !!written);
      return 2;
    }
    bare.push_back(*typed);
    insert.push_back(*inserted);
    whole.push_back(*written);
  }
  const double bare_ms = median_ms(bare);
  std::printf("bare send_unicode, 200 chars %8.1f ms\n", bare_ms);
  int missed = report("dictation, insert at caret", insert, bare_ms, 1.25);
  missed += report("dictation, whole field", whole, bare_ms, 1.0);
  (*fixture)->close();
  model.server->stop();
  (**runtime).shutdown();
  std::filesystem::remove_all(scratch);
  return missed == 0 ? 0 : 1;
}
