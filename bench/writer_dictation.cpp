// A dictation into a real field (run under scripts/with-display.sh): the text view of the writer
// fixture program read and written over AT-SPI and XTest, a fixed transcript, and the
// writer's model port answering from a loopback model server after a fixed delay. Measures from
// the submitted dictation to its 200 characters in the field, less the time the server waited,
// once as an insert at the caret (typed) and once as a whole-field write, both beside xdotool
// typing the same characters into the same field (its start is in its time), in alternating order.
// Goals: the insert within 1.25x the typing; the whole-field write no slower than the typing.
// Printed beside, where a whole-field write's time goes: one bare AT-SPI set_text_contents of the
// same text, and the field port's own steps that the dictation takes: a read of the field (taken
// twice: when the dictation is submitted, and before the reply is written, to check that the field
// is still the one the job measured) and its whole-value write (in a GTK text view a paste over
// everything, one undo step, not the set's two). Exits 1 when a goal is missed.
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

#include "bench/desktop_apps.h"
#include "bench/verdict.h"
#include "core/chat/memory_repo.h"
#include "core/net/http_server.h"
#include "core/provider/selftest/fixture_provider.h"
#include "core/runtime/runtime.h"
#include "core/runtime/timer.h"
#include "core/settings/settings_store.h"
#include "core/util/child_process.h"
#include "core/writer/dictation_recorder.h"
#include "core/writer/vertex_model.h"
#include "core/writer/window_fixture.h"
#include "platform/linux/field/atspi_field.h"
#include "build_paths.h"

#include <atspi/atspi.h>

namespace {

using namespace zanvel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kSamples = 7;
constexpr auto kModelDelay = 100ms;
constexpr const char* kStart = "Notes: ";
constexpr const char* kXdotool = "/usr/bin/xdotool";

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

// The focused accessible with editable text among the descendants of `node`, `depth` levels down
// at most; a new reference or null.
AtspiAccessible* focused_editable_under(AtspiAccessible* node, int depth) {
  AtspiStateSet* states = atspi_accessible_get_state_set(node);
  const bool focused = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
  if (states != nullptr) g_object_unref(states);
  if (focused && ATSPI_IS_EDITABLE_TEXT(node)) {
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(node);
    if (editable != nullptr) {
      g_object_unref(editable);
      return ATSPI_ACCESSIBLE(g_object_ref(node));
    }
  }
  if (depth == 0) return nullptr;
  const gint children = atspi_accessible_get_child_count(node, nullptr);
  for (gint i = 0; i < children; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (child == nullptr) continue;
    AtspiAccessible* found = focused_editable_under(child, depth - 1);
    g_object_unref(child);
    if (found != nullptr) return found;
  }
  return nullptr;
}

// The focused editable field on the desktop (the fixture's, on the private display); a new
// reference or null.
AtspiAccessible* focused_editable() {
  return bench::first_in_desktop_apps([](AtspiAccessible* app) { return focused_editable_under(app, 16); });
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

  // xdotool types the same characters into the focused field, as a program apart from this one.
  std::optional<Clock::duration> bare_typing() {
    if (!reset_field(*fixture)) return std::nullopt;
    const auto start = Clock::now();
    auto typist = util::ChildProcess::spawn(kXdotool, {"type", "--delay", "0", "--", text}, {});
    if (!typist || typist->wait().value_or(1) != 0) return std::nullopt;
    if (!wait_for_text(*fixture, text)) return std::nullopt;
    return Clock::now() - start;
  }

  // One AT-SPI set_text_contents of the whole text on the focused field, made bare.
  std::optional<Clock::duration> bare_whole_field() {
    if (!reset_field(*fixture)) return std::nullopt;
    AtspiAccessible* field = focused_editable();
    if (field == nullptr) return std::nullopt;
    const auto start = Clock::now();
    GError* error = nullptr;
    const bool set = atspi_editable_text_set_text_contents(ATSPI_EDITABLE_TEXT(field), text.c_str(), &error);
    g_clear_error(&error);
    g_object_unref(field);
    if (!set || !wait_for_text(*fixture, text)) return std::nullopt;
    return Clock::now() - start;
  }

  // The field port's read of the focused field, as the dictation takes it.
  std::optional<Clock::duration> port_read() {
    if (!reset_field(*fixture)) return std::nullopt;
    const auto start = Clock::now();
    auto read = service->ports().field->read_focused_field();
    if (!read || !*read) return std::nullopt;
    return Clock::now() - start;
  }

  // The field port's whole-value write of the text, as the dictation ends.
  std::optional<Clock::duration> port_write() {
    if (!reset_field(*fixture)) return std::nullopt;
    const auto start = Clock::now();
    if (!service->ports().field->write_text(text, desktop::WriteMode::whole_value())) return std::nullopt;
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
    if (!submitted || !submitted->result) return std::nullopt;
    if (!wait_for_text(*fixture, text)) return std::nullopt;
    return Clock::now() - start - Clock::duration(model.waited->load());
  }
};

double ratio(const std::vector<Clock::duration>& ours, const std::vector<Clock::duration>& bare) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size() && i < bare.size(); ++i) {
    ratios.push_back(std::chrono::duration<double>(ours[i]) / std::chrono::duration<double>(bare[i]));
  }
  return bench::median(std::move(ratios));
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
  atspi_init();
  Bench bench{**runtime, *fixture, service,
              writer::DictationRecorder::create(service, std::make_shared<SilentMicrophone>()), model};

  // Each round takes every sample once, its bare one before or after its own in turn.
  std::vector<Clock::duration> typed, insert, set_bare, whole, read, write;
  for (int i = 0; i < kSamples; ++i) {
    std::optional<Clock::duration> samples[6];
    const auto typing = [&] { samples[0] = bench.bare_typing(); };
    const auto inserting = [&] { samples[1] = bench.dictation(json{{"operation", "insert"}, {"text", bench.text}}); };
    const auto setting = [&] { samples[2] = bench.bare_whole_field(); };
    const auto writing = [&] { samples[3] = bench.dictation(json{{"operation", "replace"}, {"text", bench.text}}); };
    const auto port_steps = [&] { samples[4] = bench.port_read(), samples[5] = bench.port_write(); };
    if (i % 2 == 0) {
      typing(), inserting(), setting(), writing(), port_steps();
    } else {
      port_steps(), inserting(), typing(), writing(), setting();
    }
    if (!std::all_of(std::begin(samples), std::end(samples), [](const auto& sample) { return sample.has_value(); })) {
      std::fprintf(stderr,
                   "writer_dictation: sample %d failed (typed %d, insert %d, set %d, whole %d, read %d, write %d)\n", i,
                   !!samples[0], !!samples[1], !!samples[2], !!samples[3], !!samples[4], !!samples[5]);
      return 2;
    }
    typed.push_back(*samples[0]);
    insert.push_back(*samples[1]);
    set_bare.push_back(*samples[2]);
    whole.push_back(*samples[3]);
    read.push_back(*samples[4]);
    write.push_back(*samples[5]);
  }
  std::printf("medians: xdotool type, 200 chars %.1f ms; insert at caret %.1f ms; whole field %.1f ms\n",
              median_ms(typed), median_ms(insert), median_ms(whole));
  std::printf("a whole field's steps: field read %.1f ms (taken twice), whole-value write %.1f ms; "
              "bare set_text_contents %.1f ms (whole field / bare set %.1fx)\n",
              median_ms(read), median_ms(write), median_ms(set_bare), ratio(whole, set_bare));
  bench::Verdicts verdicts;
  verdicts.at_most("dictation insert at caret / xdotool type", ratio(insert, typed), 1.25);
  verdicts.at_most("dictation whole field / xdotool type", ratio(whole, typed), 1.0);
  (*fixture)->close();
  model.server->stop();
  (**runtime).shutdown();
  std::filesystem::remove_all(scratch);
  return verdicts.exit_code();
}
