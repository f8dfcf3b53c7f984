// Streaming cost of the four model wire formats (Gemini SSE, OpenAI-compatible SSE, Anthropic SSE,
// ChatGPT Responses SSE). A loopback server on a runtime of its own (it stands for the service)
// sends a recorded reply of 10,000 text deltas, one event a write, as fast as it can; the client
// runs on a runtime built as the program builds its own. Per format this prints the delay from
// the last byte sent to the last event received (and from the first byte to the first event),
// the translation cost per event, and the time to merely read the same bytes beside the time to
// read and translate them.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/net/http_server.h"
#include "core/provider/anthropic/backend.h"
#include "core/provider/chatgpt/backend.h"
#include "core/provider/chatgpt/events.h"
#include "core/provider/dispatch.h"
#include "core/provider/openai/stream.h"
#include "core/provider/selftest/provider.h"
#include "core/provider/sse_data.h"
#include "core/provider/stream_reader.h"
#include "core/provider/selftest/vek.h"
#include "core/runtime/runtime.h"
#include "core/util/test_scratch.h"

namespace {

namespace asio = boost::asio;
namespace provider = zanvel::provider;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kDeltas = 10'000;
constexpr int kRuns = 11;
constexpr auto kTimeout = 120s;

// Text pieces like those a model streams: short words, some of them outside ASCII.
std::string delta_text(int index) {
  static const char* const kWords[] = {"the ", "window ", "Grüße ", "naïve ", "résumé ", "日本語 ", "plan ",
                                       "\\\"quoted\\\" ", "line\\n", "emoji 😀 "};
  return fmt::format("{}{} ", kWords[index % std::size(kWords)], index);
}

struct Format {
  std::string name;
  std::string path;                 // where the server answers it
  std::vector<std::string> events;  // one write each
  std::size_t first_event_write;    // the write that carries the first event the reader gets
  std::function<std::size_t(const std::vector<std::string>& lines)> translate_offline;
};

Format gemini_format() {
  Format format{"Gemini SSE", "/gemini/", {}, 0, {}};
  for (int i = 0; i < kDeltas; ++i) {
    format.events.push_back(fmt::format(
        "data: {{\"candidates\":[{{\"content\":{{\"parts\":[{{\"text\":\"{}\"}}],\"role\":\"model\"}}}}]}}\r\n\r\n",
        delta_text(i)));
  }
  format.translate_offline = [](const std::vector<std::string>& lines) {
    std::size_t chunks = 0;
    for (const auto& line : lines) chunks += provider::http::data_line_json(line).has_value();
    return chunks;
  };
  return format;
}

Format openai_format() {
  Format format{"OpenAI-compatible SSE", "/openai/", {}, 0, {}};
  for (int i = 0; i < kDeltas; ++i) {
    format.events.push_back(fmt::format(
        "data: {{\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"choices\":[{{\"index\":0,"
        "\"delta\":{{\"content\":\"{}\"}},\"finish_reason\":null}}]}}\n\n",
        delta_text(i)));
  }
  format.events.push_back("data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n");
  format.events.push_back("data: [DONE]\n\n");
  format.translate_offline = [](const std::vector<std::string>& lines) {
    provider::backend_openai_stream::StreamTranslator translator("OpenAI");
    std::size_t chunks = 0;
    for (const auto& line : lines) chunks += translator.on_line(line).chunk.has_value();
    return chunks + translator.final_chunks().size();
  };
  return format;
}

Format anthropic_format() {
  // message_start and content_block_start carry no event.
  Format format{"Anthropic SSE", "/anthropic/", {}, 2, {}};
  format.events.push_back(
      "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_1\",\"usage\":"
      "{\"input_tokens\":12}}}\n\n");
  format.events.push_back(
      "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":"
      "{\"type\":\"text\",\"text\":\"\"}}\n\n");
  for (int i = 0; i < kDeltas; ++i) {
    format.events.push_back(fmt::format(
        "event: content_block_delta\ndata: {{\"type\":\"content_block_delta\",\"index\":0,\"delta\":"
        "{{\"type\":\"text_delta\",\"text\":\"{}\"}}}}\n\n",
        delta_text(i)));
  }
  format.events.push_back("event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":0}\n\n");
  format.events.push_back("event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n");
  format.translate_offline = [](const std::vector<std::string>& lines) {
    provider::backend_anthropic::StreamTranslator translator;
    std::size_t chunks = 0;
    for (const auto& line : lines) chunks += translator.on_line(line).chunk.has_value();
    return chunks;
  };
  return format;
}

Format chatgpt_format() {
  // response.created carries no event.
  Format format{"ChatGPT Responses SSE", "/backend-api/codex/responses", {}, 1, {}};
  format.events.push_back(
      "event: response.created\ndata: {\"type\":\"response.created\",\"response\":{\"id\":\"resp_1\"}}\n\n");
  for (int i = 0; i < kDeltas; ++i) {
    format.events.push_back(fmt::format(
        "event: response.output_text.delta\ndata: {{\"type\":\"response.output_text.delta\",\"item_id\":"
        "\"msg_1\",\"output_index\":0,\"content_index\":0,\"delta\":\"{}\"}}\n\n",
        delta_text(i)));
  }
  format.events.push_back(
      "event: response.completed\ndata: {\"type\":\"response.completed\",\"response\":{\"usage\":"
      "{\"input_tokens\":12,\"output_tokens\":10000,\"total_tokens\":10012}}}\n\n");
  format.translate_offline = [](const std::vector<std::string>& lines) {
    bool completed = false;
    std::size_t chunks = 0;
    for (const auto& line : lines) {
      chunks += std::holds_alternative<provider::Json>(provider::vek_chatgpt_events::parse_event(completed, line));
    }
    return chunks;
  };
  return format;
}

// The lines of the whole body as the stream reader cuts them.
std::vector<std::string> lines_of(const std::vector<std::string>& events) {
  std::vector<std::string> lines;
  for (const auto& event : events) {
    std::size_t start = 0;
    for (std::size_t end = event.find('\n'); end != std::string::npos; end = event.find('\n', start)) {
      std::string line = event.substr(start, end - start);
      if (line.ends_with('\r')) line.pop_back();
      lines.push_back(std::move(line));
      start = end + 1;
    }
  }
  return lines;
}

// When the server began to write the first event, the one that carries the first event the
// reader gets, and the last one.
struct SendTimes {
  std::atomic<Clock::rep> first{0};
  std::atomic<Clock::rep> first_event{0};
  std::atomic<Clock::rep> last{0};
};

class ReplayServer {
 public:
  ReplayServer(asio::any_io_executor executor, const std::vector<Format>& formats) : formats_(formats) {
    auto server = zanvel::net::HttpServer::start(
        executor, [this](const zanvel::net::Request& request, zanvel::net::ResponseWriter& writer) {
          return replay(find(request.path), &times_, writer);
        });
    if (!server) throw std::runtime_error("the replay server did not start");
    server_ = std::move(*server);
  }
  std::string base() const { return server_->base_url(); }
  SendTimes& times() { return times_; }

 private:
  const Format* find(const std::string& path) const {
    for (const auto& format : formats_) {
      if (path.starts_with(format.path)) return &format;
    }
    return nullptr;
  }

  static asio::awaitable<void> replay(const Format* format, SendTimes* times, zanvel::net::ResponseWriter& writer) {
    if (format == nullptr) {
      co_await writer.send({404, {}, ""});
      co_return;
    }
    zanvel::http::Headers headers;
    headers.add("Content-Type", "text/event-stream");
    co_await writer.start_stream(200, std::move(headers));
    for (std::size_t i = 0; i < format->events.size(); ++i) {
      const auto now = Clock::now().time_since_epoch().count();
      if (i == 0) times->first = now;
      if (i == format->first_event_write) times->first_event = now;
      times->last = now;
      co_await writer.write_chunk(format->events[i]);
    }
    co_await writer.finish();
  }

  const std::vector<Format>& formats_;
  SendTimes times_;
  std::unique_ptr<zanvel::net::HttpServer> server_;
};

struct RunTimes {
  double total_ms = 0;     // request started to the last piece held
  double first_us = 0;     // first piece written to the first piece held
  double last_us = 0;      // last event written to the last piece held
  std::size_t events = 0;  // pieces held
};

double micros_between(Clock::rep sent, Clock::time_point received) {
  return std::chrono::duration<double, std::micro>(received.time_since_epoch() - Clock::duration(sent)).count();
}

enum class Piece { Bytes, Event };

// When the reader got hold of its first and last piece (bytes, line or event).
class Arrivals {
 public:
  void note() {
    last_ = Clock::now();
    if (count_++ == 0) first_ = last_;
  }
  RunTimes times(const SendTimes& sent, Piece piece) const {
    const Clock::rep first_sent = piece == Piece::Event ? sent.first_event.load() : sent.first.load();
    return {std::chrono::duration<double, std::milli>(last_ - start_).count(), micros_between(first_sent, first_),
            micros_between(sent.last, last_), count_};
  }

 private:
  Clock::time_point start_ = Clock::now();
  Clock::time_point first_{};
  Clock::time_point last_{};
  std::size_t count_ = 0;
};

enum class BodyReading { Bytes, Lines };

// The same bytes with no translation and no event channel: as the client hands them over (every
// piece already received at once, as the stream reader takes them), or cut into lines by the
// stream reader.
asio::awaitable<RunTimes> read_body(std::shared_ptr<zanvel::http::Client> client, std::string url, SendTimes& times,
                                    BodyReading reading) {
  zanvel::http::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.timeout = kTimeout;
  request.body = "{}";
  Arrivals arrivals;
  auto response = co_await client->stream(std::move(request));
  if (!response) throw std::runtime_error(response.error().message);
  if (reading == BodyReading::Lines) {
    provider::http::LineReader lines(std::move(*response), "bench");
    for (;;) {
      auto line = co_await lines.next_line();
      if (!line) throw std::runtime_error(line.error().message());
      if (!*line) break;
      arrivals.note();
    }
    co_return arrivals.times(times, Piece::Bytes);
  }
  for (;;) {
    auto piece = co_await response->next_bytes();
    if (!piece) throw std::runtime_error(piece.error().message);
    if (!*piece) break;
    arrivals.note();
  }
  co_return arrivals.times(times, Piece::Bytes);
}

asio::awaitable<RunTimes> read_events(std::function<provider::http::GenerationStream()> start_stream,
                                      SendTimes& times) {
  Arrivals arrivals;
  provider::http::GenerationStream stream = start_stream();
  while (auto event = co_await provider::http::next_event(stream)) {
    if (event->is_failure()) throw std::runtime_error(event->error().message());
    arrivals.note();
  }
  co_return arrivals.times(times, Piece::Event);
}

asio::awaitable<void> send_small_chunks(provider::http::EventSender events) {
  for (int i = 0; i < kDeltas; ++i) {
    // Built apart: g++ 12 cannot take a braced JSON initializer inside a coroutine.
    provider::Json chunk = provider::Json::object();
    chunk["text"] = "delta";
    if (!co_await provider::http::send_event(events, std::move(chunk))) co_return;
  }
}

// 10,000 small chunks through the event channel from a task to the reader, nothing else.
asio::awaitable<double> channel_ms(asio::any_io_executor executor) {
  auto [sender, receiver] = provider::http::event_channel();
  const auto start = Clock::now();
  auto task = zanvel::runtime::spawn(executor, send_small_chunks(std::move(sender)));
  provider::http::GenerationStream stream(std::move(receiver), zanvel::runtime::AbortOnDrop<void>(std::move(task)));
  while (co_await provider::http::next_event(stream)) {
  }
  co_return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class Field>
double median(const std::vector<RunTimes>& runs, Field field) {
  std::vector<double> values;
  for (const RunTimes& run : runs) values.push_back(static_cast<double>(run.*field));
  return median(std::move(values));
}

// Each run's events time against the read just before it, so that drift between runs cancels.
double median_added_percent(const std::vector<RunTimes>& read, const std::vector<RunTimes>& translated) {
  std::vector<double> added;
  for (std::size_t i = 0; i < read.size(); ++i) added.push_back((translated[i].total_ms / read[i].total_ms - 1.0) * 100.0);
  return median(std::move(added));
}

double translation_ns_per_event(const Format& format) {
  const auto lines = lines_of(format.events);
  std::size_t chunks = 0;
  constexpr int kRepeats = 20;
  const auto start = Clock::now();
  for (int i = 0; i < kRepeats; ++i) chunks = format.translate_offline(lines);
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  return ns / kRepeats / static_cast<double>(chunks);
}

// A profile whose vek sign-in is good for a day.
class SignedInProfile {
 public:
  SignedInProfile() {
    const std::filesystem::path& path = folder_.path();
    const auto day = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch() + 24h);
    const provider::Json file = {{"chatgpt-subscription",
                                  {{"type", "oauth"},
                                   {"access", provider::selftest_vek::fake_access_token(day.count())},
                                   {"refresh", "bench-refresh"},
                                   {"accountId", "bench"},
                                   {"expires", static_cast<double>(day.count()) * 1000.0}}}};
    std::filesystem::create_directories(path / ".vek" / "agent");
    std::ofstream(path / ".vek" / "agent" / "auth.json") << file.dump();
  }
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  zanvel::util::testing::ScratchDir folder_;
};

std::function<provider::http::GenerationStream()> stream_starter(const Format& format, const std::string& base,
                                                                  const provider::ProviderContext& context) {
  const provider::GeminiRequest request =
      provider::Json::parse(R"({"contents":[{"role":"user","parts":[{"text":"Write at length."}]}]})");
  if (format.path.starts_with("/backend-api")) {
    const provider::backend_vek_chatgpt::Endpoints endpoints{base + format.path, base + "/oauth/token"};
    return [context, request, endpoints] {
      auto [sender, receiver] = provider::http::event_channel();
      provider::ResolvedSettings settings;
      settings.backend = provider::ProviderBackend::VekChatGPT;
      provider::backend_vek_chatgpt::StreamInputs inputs{
          context.client, settings, context.profile_dir, "gemini-4-hydrogen", request, kTimeout, endpoints};
      auto task = zanvel::runtime::spawn(context.executor, provider::backend_vek_chatgpt::run_stream(
                                                               std::move(inputs), std::move(sender)));
      return provider::http::GenerationStream(std::move(receiver), zanvel::runtime::AbortOnDrop<void>(std::move(task)));
    };
  }
  provider::ProviderBackend backend = provider::ProviderBackend::Gemini;
  if (format.path == "/openai/") backend = provider::ProviderBackend::OpenAI;
  if (format.path == "/anthropic/") backend = provider::ProviderBackend::Anthropic;
  const provider::ResolvedSettings settings = provider::selftest::mock_backend(base, backend, "bench-key", "bench-key");
  return [context, settings, request] {
    return provider::http::stream_generate(context, settings, "gemini-4-hydrogen", request, kTimeout);
  };
}

std::string raw_url(const Format& format, const std::string& base) {
  if (format.path == "/gemini/") return base + "/gemini/v1beta/models/m:streamGenerateContent?alt=sse";
  if (format.path == "/openai/") return base + "/openai/v1/chat/completions";
  if (format.path == "/anthropic/") return base + "/anthropic/v1/messages";
  return base + format.path;
}

int run_benchmark() {
  auto runtime = zanvel::runtime::Runtime::create();
  auto server_runtime = zanvel::runtime::Runtime::create({1, 1});
  if (!runtime || !server_runtime) return 1;
  const std::vector<Format> formats = {gemini_format(), openai_format(), anthropic_format(), chatgpt_format()};
  ReplayServer server((*server_runtime)->executor(), formats);
  SignedInProfile profile;
  auto client = std::make_shared<zanvel::http::Client>((*runtime)->executor());
  const provider::ProviderContext context{profile.path(), profile.path(), client, nullptr, (*runtime)->executor()};

  fmt::print("{} deltas per reply, one event a write, median of {} runs\n\n", kDeltas, kRuns);
  fmt::print("{:<22} {:>8} {:>8} {:>9} {:>7} {:>11} {:>11} {:>11} {:>11} {:>8}\n", "format", "read ms", "lines ms",
             "events ms", "added", "read last", "event last", "read first", "event first", "ns/event");
  for (const Format& format : formats) {
    std::vector<RunTimes> raw;
    std::vector<RunTimes> lines;
    std::vector<RunTimes> translated;
    const auto start_stream = stream_starter(format, server.base(), context);
    for (int run = 0; run <= kRuns; ++run) {
      const std::string url = raw_url(format, server.base());
      RunTimes r = (*runtime)->block_on(read_body(client, url, server.times(), BodyReading::Bytes));
      RunTimes l = (*runtime)->block_on(read_body(client, url, server.times(), BodyReading::Lines));
      RunTimes t = (*runtime)->block_on(read_events(start_stream, server.times()));
      if (run == 0) continue;  // warm-up
      raw.push_back(r);
      lines.push_back(l);
      translated.push_back(t);
    }
    fmt::print("{:<22} {:>8.1f} {:>8.1f} {:>9.1f} {:>6.0f}% {:>8.0f} us {:>8.0f} us {:>8.0f} us {:>8.0f} us {:>8.0f}\n",
               format.name, median(raw, &RunTimes::total_ms), median(lines, &RunTimes::total_ms),
               median(translated, &RunTimes::total_ms), median_added_percent(raw, translated),
               median(raw, &RunTimes::last_us), median(translated, &RunTimes::last_us),
               median(raw, &RunTimes::first_us), median(translated, &RunTimes::first_us),
               translation_ns_per_event(format));
    fmt::print("{:<22} {} events received, the body read in {} steps; the first event {:.0f} us after a bare\n"
               "{:<22} read holds the same bytes\n",
               "", translated.front().events, raw.front().events,
               median(translated, &RunTimes::first_us) - median(raw, &RunTimes::first_us), "");
  }
  std::vector<double> channel;
  for (int run = 0; run < kRuns; ++run) channel.push_back((*runtime)->block_on(channel_ms((*runtime)->executor())));
  fmt::print("\nevent channel alone: {:.1f} ms for {} chunks from a task to the reader\n", median(std::move(channel)),
             kDeltas);
  fmt::print(
      "\nread: the same bytes read from the same server with no translation; lines: read and cut into\n"
      "lines by the stream reader, no translation and no event channel; added: what reading and\n"
      "translating adds to reading (median over the runs of each run against the read before it);\n"
      "last/first: from the server starting to write the last (first) event to the reader holding\n"
      "its bytes (read) or its event (event; first: the write that carries the first event);\n"
      "ns/event: the translation alone on the recorded lines.\n");
  return 0;
}

}  // namespace

int main() {
  try {
    return run_benchmark();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "provider_stream: %s\n", error.what());
    return 1;
  }
}
