// The wire mode of the voice turn benchmark: the real agent and live session against the
// loopback mock of the live service, with an audio port that notes the first reply samples at
// play. Open-talk turns are timed from the user's last microphone chunk, held turns from the
// release of the talk key; the mock's own time between hearing and answering is taken off.
// Beside it, in the same run, a bare WebSocket client sends the same frame to the same mock and
// reads the same reply. Goal: median at most 3x the bare round trip, 99th percentile below one
// 40 ms microphone chunk.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "bench/verdict.h"
#include "core/agent/selftest/scenario_mock.h"
#include "core/home/home.h"
#include "core/runtime/task.h"
#include "core/util/base64.h"

namespace wire_mode {

using namespace zanvel;
using Steady = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;
using Json = nlohmann::json;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
namespace selftest = agent::selftest;

constexpr int kOpenTurns = 100;
constexpr int kHeldTurns = 30;
constexpr int kBareTurns = 100;
constexpr int kOpenChunks = 3;
constexpr int kHeldChunks = 12;  // 480 ms: a hold, not a tap
constexpr auto kChunkPeriod = std::chrono::milliseconds(40);
constexpr std::size_t kChunkBytes = 1280;
constexpr std::uint8_t kLastChunk = 0xFF;
constexpr auto kSettleLimit = std::chrono::seconds(5);

struct Turn {
  Steady::time_point sent{};
  Steady::time_point heard{};
  Steady::time_point answered{};
  Steady::time_point played{};
};

// Every timed turn: open talk, then held, then bare; `current` is the one in flight.
struct Timeline {
  std::mutex mutex;
  std::vector<Turn> turns = std::vector<Turn>(kOpenTurns + kHeldTurns + kBareTurns);
  std::atomic<int> current{-1};

  template <class F>
  void note(F&& change) {
    std::lock_guard lock(mutex);
    const int at = current.load();
    if (at >= 0) change(turns[at]);
  }
};

std::string chunk(bool last) {
  std::string pcm(kChunkBytes, '\x10');
  pcm.back() = last ? char(kLastChunk) : '\x10';
  return pcm;
}

std::vector<std::uint8_t> chunk_bytes(bool last) {
  const std::string pcm = chunk(last);
  return {pcm.begin(), pcm.end()};
}

// The frame the agent sends for one microphone chunk.
Json audio_frame(bool last) {
  return {{"realtimeInput", {{"audio", {{"mimeType", "audio/pcm;rate=16000"}, {"data", util::base64_encode(chunk(last))}}}}}};
}

bool is_last_chunk(const Json& frame) {
  const auto data = selftest::text_at(frame, "/realtimeInput/audio/data");
  if (!data) return false;
  const auto pcm = util::base64_decode(*data);
  return pcm && !pcm->empty() && std::uint8_t(pcm->back()) == kLastChunk;
}

bool is_stream_end(const Json& frame) {
  return selftest::has_value_at(frame, "/realtimeInput/audioStreamEnd") &&
         frame.at(Json::json_pointer("/realtimeInput/audioStreamEnd")) == Json(true);
}

// One connection: the setup answered; speech started on the first audio of a turn; the last
// chunk or the end of a held stream answered with the end of speech and a reply turn.
asio::awaitable<void> serve_connection(selftest::MockSession session, Timeline& timeline) {
  boost::system::error_code ignored;
  session->ws.next_layer().set_option(asio::ip::tcp::no_delay(true), ignored);
  const Json complete = {{"setupComplete", Json::object()}};
  const Json speech_start = selftest::voice_activity("ACTIVITY_START");
  const Json speech_end = selftest::voice_activity("ACTIVITY_END");
  const Json reply = selftest::server_turn("How far is the moon?", "About 384000 kilometres.");
  bool speaking = false;
  while (true) {
    auto frame = co_await selftest::recv_json(session, "bench frame");
    if (!frame) co_return;
    if (frame->contains("setup")) {
      (void)co_await selftest::send_json(session, complete);
      continue;
    }
    const bool audio = selftest::has_value_at(*frame, "/realtimeInput/audio/data");
    if (audio && !speaking) {
      speaking = true;
      (void)co_await selftest::send_json(session, speech_start);
    }
    if (!is_last_chunk(*frame) && !is_stream_end(*frame)) continue;
    const auto heard = Steady::now();
    speaking = false;
    (void)co_await selftest::send_json(session, speech_end);
    (void)co_await selftest::send_json(session, reply);
    const auto answered = Steady::now();
    timeline.note([&](Turn& turn) { turn.heard = heard, turn.answered = answered; });
  }
}

asio::awaitable<void> serve_all(selftest::Listener listener, Timeline& timeline) {
  auto executor = co_await asio::this_coro::executor;
  while (true) {
    auto session = co_await selftest::accept_live(*listener);
    if (!session) co_return;
    runtime::spawn(executor, serve_connection(std::move(*session), timeline));
  }
}

// Notes when the first reply samples of the turn in flight reach the speaker.
class RecordingAudio final : public agent::AudioDevice {
 public:
  explicit RecordingAudio(Timeline& timeline) : timeline_(timeline) {}
  std::string name() const override { return "bench audio"; }
  boost::asio::awaitable<std::optional<std::string>> start() override { co_return std::nullopt; }
  void stop() override {}
  void play(std::string) override {
    const auto now = Steady::now();
    timeline_.note([&](Turn& turn) {
      if (turn.played == Steady::time_point{}) turn.played = now;
    });
  }
  void stop_playback() override {}
  bool is_playing() const override { return false; }

 private:
  Timeline& timeline_;
};

bool wait_until_ready(const agent::AgentHandle& handle) {
  const auto limit = Steady::now() + kSettleLimit;
  while (Steady::now() < limit) {
    if (handle.state().phase == agent::AgentPhase::Listening) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void mark_sent(Timeline& timeline, int turn) {
  timeline.current = turn;
  std::lock_guard lock(timeline.mutex);
  timeline.turns[turn].sent = Steady::now();
}

// Open talk: chunks at 25 a second, each turn's last one marked.
void open_turns(const agent::AgentHandle& handle, Timeline& timeline) {
  auto next = Steady::now();
  for (int turn = 0; turn < kOpenTurns; ++turn) {
    for (int i = 0; i < kOpenChunks; ++i) {
      next += kChunkPeriod;
      std::this_thread::sleep_until(next);
      const bool last = i + 1 == kOpenChunks;
      if (last) mark_sent(timeline, turn);
      (void)handle.try_send(agent::command::MicAudio{chunk_bytes(last), 0.3f});
    }
  }
}

// Held turns: the talk key held over unmarked chunks, then let go.
void held_turns(const agent::AgentHandle& handle, Timeline& timeline) {
  for (int turn = kOpenTurns; turn < kOpenTurns + kHeldTurns; ++turn) {
    (void)handle.try_send(agent::command::HoldStart{});
    auto next = Steady::now();
    for (int i = 0; i < kHeldChunks; ++i) {
      next += kChunkPeriod;
      std::this_thread::sleep_until(next);
      (void)handle.try_send(agent::command::MicAudio{chunk_bytes(false), 0.3f});
    }
    std::this_thread::sleep_until(next + kChunkPeriod);
    mark_sent(timeline, turn);
    (void)handle.try_send(agent::command::HoldEnd{true});
    std::this_thread::sleep_for(kChunkPeriod * 3);
  }
}

// The same frame over a plain WebSocket to the same mock, reading up to the same reply.
bool bare_turns(std::uint16_t port, Timeline& timeline, std::FILE* errors) {
  try {
    asio::io_context io;
    websocket::stream<asio::ip::tcp::socket> ws(io);
    ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    ws.next_layer().set_option(asio::ip::tcp::no_delay(true));
    ws.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
      request.set(boost::beast::http::field::authorization, "Bearer " + std::string(selftest::kTestIdentity));
    }));
    ws.handshake("127.0.0.1", "/v1/live");
    boost::beast::flat_buffer buffer;
    ws.write(asio::buffer(Json{{"setup", Json::object()}}.dump()));
    ws.read(buffer);
    const std::string frame = audio_frame(true).dump();
    auto next = Steady::now();
    for (int turn = kOpenTurns + kHeldTurns; turn < kOpenTurns + kHeldTurns + kBareTurns; ++turn) {
      next += kChunkPeriod * kOpenChunks;
      std::this_thread::sleep_until(next);
      mark_sent(timeline, turn);
      ws.write(asio::buffer(frame));
      while (true) {
        buffer.clear();
        ws.read(buffer);
        if (boost::beast::buffers_to_string(buffer.data()).find("turnComplete") != std::string::npos) break;
      }
      timeline.note([](Turn& t) { t.played = Steady::now(); });
    }
    ws.close(websocket::close_code::normal);
    return true;
  } catch (const boost::system::system_error& error) {
    std::fprintf(errors, "voice_turn wire: bare client: %s\n", error.what());
    return false;
  }
}

std::vector<Nanos> spans(Timeline& timeline, int from, int to) {
  std::lock_guard lock(timeline.mutex);
  std::vector<Nanos> out;
  for (int at = from; at < to; ++at) {
    const Turn& t = timeline.turns[at];
    if (t.played != Steady::time_point{} && t.answered != Steady::time_point{}) {
      out.push_back((t.played - t.sent) - (t.answered - t.heard));
    }
  }
  return out;
}

struct Agent {
  selftest::Listener listener;
  agent::AgentHandle handle;
};

std::optional<Agent> start_agent(const std::filesystem::path& folder, runtime::Runtime& runtime, Timeline& timeline) {
  auto home = home::make_home_dir(folder, std::nullopt);
  if (!home) return std::nullopt;
  const selftest::ScenarioPlace place{*home, runtime};
  auto listener = selftest::bind_mock_listener(runtime.executor());
  if (!listener) return std::nullopt;
  auto services = selftest::mock_services(place.home, **listener, runtime.executor());
  if (!services) return std::nullopt;
  auto deps = selftest::scenario_deps(place, *services);
  if (!deps) return std::nullopt;
  deps->audio = std::make_shared<RecordingAudio>(timeline);
  auto config = selftest::scenario_config(std::nullopt);
  config.text_only = false;
  auto started = selftest::spawn_scenario_agent(place, std::move(config), std::move(*deps));
  return Agent{std::move(*listener), std::move(started.handle)};
}

// Prints the measured spans against the goals into `verdicts`; false when the run could not be
// made (said on `errors`).
bool run(const std::filesystem::path& folder, runtime::Runtime& runtime,
         double (*percentile_us)(std::vector<Nanos>, double), bench::Verdicts& verdicts, std::FILE* errors) {
  Timeline timeline;
  auto agent = start_agent(folder, runtime, timeline);
  if (!agent) {
    std::fprintf(errors, "voice_turn wire: the agent did not start\n");
    return false;
  }
  runtime::spawn(runtime, serve_all(agent->listener, timeline));
  (void)agent->handle.try_send(agent::command::StartConversation{});
  if (!wait_until_ready(agent->handle)) {
    std::fprintf(errors, "voice_turn wire: the live session did not get ready\n");
    return false;
  }
  open_turns(agent->handle, timeline);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  (void)agent->handle.try_send(agent::command::EndConversation{"bench"});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  held_turns(agent->handle, timeline);
  boost::system::error_code ignored;
  const auto port = agent->listener->local_endpoint(ignored).port();
  if (!bare_turns(port, timeline, errors)) return false;
  const auto open = spans(timeline, 0, kOpenTurns);
  const auto held = spans(timeline, kOpenTurns, kOpenTurns + kHeldTurns);
  auto agent_all = open;
  agent_all.insert(agent_all.end(), held.begin(), held.end());
  const auto bare = spans(timeline, kOpenTurns + kHeldTurns, kOpenTurns + kHeldTurns + kBareTurns);
  std::printf("wire open talk (%zu/%d turns): median %.1f us, p99 %.1f us\n", open.size(), kOpenTurns,
              percentile_us(open, 0.5), percentile_us(open, 0.99));
  std::printf("wire held     (%zu/%d turns): median %.1f us, p99 %.1f us\n", held.size(), kHeldTurns,
              percentile_us(held, 0.5), percentile_us(held, 0.99));
  std::printf("bare client   (%zu/%d trips): median %.1f us, p99 %.1f us\n", bare.size(), kBareTurns,
              percentile_us(bare, 0.5), percentile_us(bare, 0.99));
  const double agent_median = percentile_us(agent_all, 0.5);
  const double agent_p99 = percentile_us(agent_all, 0.99);
  const double bare_median = percentile_us(bare, 0.5);
  const double ratio = bare_median > 0 ? agent_median / bare_median : 0;
  const double chunk_us = std::chrono::duration<double, std::micro>(kChunkPeriod).count();
  const bool complete = open.size() == kOpenTurns && held.size() == kHeldTurns && bare.size() == kBareTurns;
  if (!complete) std::fprintf(errors, "voice_turn wire: some turns were not answered\n");
  verdicts.at_most("wire turn / bare trip, median", complete ? ratio : 1e9, 3.0);
  verdicts.at_most("wire turn, 99th percentile", agent_p99, chunk_us, " us");
  (void)agent->handle.try_send(agent::command::EndConversation{"bench"});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return true;
}

}  // namespace wire_mode
