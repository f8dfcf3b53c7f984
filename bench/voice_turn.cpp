// From the user's last microphone chunk to the first samples of her reply at the audio port's
// play, through the voice agent with a scripted session that answers at once (its own delay is
// taken off), beside the same number of bare channel hops between tasks, in the same run.
// Microphone chunks flow at 25 a second throughout. Goal: median at most 2x the hops, 99th
// percentile at most 5x. With the argument "wire" only the wire mode runs (voice_turn_wire.h);
// without arguments both run, the wire mode second. Exits 1 when a goal is missed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bench/verdict.h"
#include "core/agent/actor.h"
#include "core/log/log.h"
#include "core/runtime/channel.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"
#include "core/util/scratch_folder.h"
#include "voice_turn_wire.h"

namespace {

using namespace zanvel;
using Steady = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

constexpr int kTurns = 150;
constexpr int kChunksPerTurn = 3;
constexpr auto kChunkPeriod = std::chrono::milliseconds(40);
constexpr std::size_t kChunkBytes = 1280;
constexpr std::uint8_t kLastChunk = 0xFF;

struct Turn {
  Steady::time_point sent{};
  Steady::time_point session_heard{};
  Steady::time_point session_answered{};
  Steady::time_point played{};
};

struct Turns {
  std::mutex mutex;
  std::vector<Turn> turns = std::vector<Turn>(kTurns);
  std::atomic<int> current{-1};
};

// Answers the user's last chunk of a turn with one reply chunk and the end of the turn.
class AnsweringSession final : public agent::LiveSession {
 public:
  explicit AnsweringSession(Turns& turns) : AnsweringSession(turns, runtime::channel<voice::LiveEvent>(64)) {}

  bool is_ready() const override { return true; }
  bool takes_screen_frames() const override { return false; }
  bool takes_deferred_results() const override { return true; }
  void set_holds_turns(bool) override {}
  std::expected<voice::SendOutcome, voice::SendError> send(voice::LiveCommand command) override {
    auto* audio = std::get_if<voice::command::Audio>(&command);
    if (audio && !audio->pcm.empty() && static_cast<std::uint8_t>(audio->pcm.back()) == kLastChunk) {
      const int turn = turns_.current.load();
      const auto heard = Steady::now();
      (void)events_in_.try_send(voice::event::Audio{std::string(960, '\x01')});
      (void)events_in_.try_send(voice::event::TurnComplete{});
      std::lock_guard lock(turns_.mutex);
      turns_.turns[turn].session_heard = heard;
      turns_.turns[turn].session_answered = Steady::now();
    }
    return voice::SendOutcome::Queued;
  }
  boost::asio::awaitable<std::optional<voice::LiveEvent>> next_event() override { return events_out_.recv(); }
  boost::asio::awaitable<void> close() override { co_return; }

 private:
  AnsweringSession(Turns& turns, std::pair<runtime::Sender<voice::LiveEvent>, runtime::Receiver<voice::LiveEvent>> ends)
      : turns_(turns), events_in_(std::move(ends.first)), events_out_(std::move(ends.second)) {}

  Turns& turns_;
  runtime::Sender<voice::LiveEvent> events_in_;
  runtime::Receiver<voice::LiveEvent> events_out_;
};

class OneSession final : public agent::LiveSessions {
 public:
  explicit OneSession(Turns& turns) : turns_(turns) {}
  std::optional<std::string> voice_readiness_message() const override { return std::nullopt; }
  std::string live_model() const override { return "bench"; }
  std::shared_ptr<agent::LiveSession> open(voice::LiveSessionConfig) const override {
    return std::make_shared<AnsweringSession>(turns_);
  }

 private:
  Turns& turns_;
};

// Notes when the first reply samples of each turn reach the speaker.
class RecordingAudio final : public agent::AudioDevice {
 public:
  explicit RecordingAudio(Turns& turns) : turns_(turns) {}
  std::string name() const override { return "bench audio"; }
  boost::asio::awaitable<std::optional<std::string>> start() override { co_return std::nullopt; }
  void stop() override {}
  void play(std::string) override {
    const auto now = Steady::now();
    std::lock_guard lock(turns_.mutex);
    const int current = turns_.current.load();
    if (current < 0) {
      return;
    }
    auto& turn = turns_.turns[current];
    if (turn.played == Steady::time_point{}) {
      turn.played = now;
    }
  }
  void stop_playback() override {}
  bool is_playing() const override { return false; }

 private:
  Turns& turns_;
};

class NoScreen final : public agent::ScreenCapture {
 public:
  std::string name() const override { return "no screen"; }
  boost::asio::awaitable<std::optional<agent::Bytes>> capture(std::uint32_t, float) override { co_return std::nullopt; }
};

std::vector<std::uint8_t> chunk(bool last) {
  std::vector<std::uint8_t> pcm(kChunkBytes, 0x10);
  pcm.back() = last ? kLastChunk : 0x10;
  return pcm;
}

std::vector<Nanos> agent_turns(runtime::Runtime& runtime) {
  Turns turns;
  agent::AgentDeps deps;
  deps.live = std::make_shared<OneSession>(turns);
  deps.audio = std::make_shared<RecordingAudio>(turns);
  deps.screen = std::make_shared<NoScreen>();
  deps.transcriber = std::make_shared<agent::NullTranscriber>();
  auto handle = agent::handle::spawn(runtime, {}, std::move(deps));
  (void)handle.try_send(agent::command::StartConversation{});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  auto next = Steady::now();
  for (int turn = 0; turn < kTurns; ++turn) {
    for (int i = 0; i < kChunksPerTurn; ++i) {
      next += kChunkPeriod;
      std::this_thread::sleep_until(next);
      const bool last = i + 1 == kChunksPerTurn;
      if (last) {
        turns.current = turn;
        std::lock_guard lock(turns.mutex);
        turns.turns[turn].sent = Steady::now();
      }
      (void)handle.try_send(agent::command::MicAudio{chunk(last), 0.3f});
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<Nanos> spans;
  std::lock_guard lock(turns.mutex);
  for (const auto& t : turns.turns) {
    if (t.played != Steady::time_point{}) {
      spans.push_back((t.played - t.sent) - (t.session_answered - t.session_heard));
    }
  }
  return spans;
}

// The agent's path crosses three queues: commands, the session's events, the actor's events.
boost::asio::awaitable<void> forward(runtime::Receiver<Steady::time_point> from, runtime::Sender<Steady::time_point> to) {
  while (auto value = co_await from.recv()) {
    (void)to.try_send(*value);
  }
}

boost::asio::awaitable<void> arrive(runtime::Receiver<Steady::time_point> from, std::shared_ptr<std::vector<Nanos>> spans,
                                    std::shared_ptr<std::mutex> mutex) {
  while (auto sent = co_await from.recv()) {
    std::lock_guard lock(*mutex);
    spans->push_back(Steady::now() - *sent);
  }
}

std::vector<Nanos> bare_hops(runtime::Runtime& runtime) {
  auto first = runtime::channel<Steady::time_point>(256);
  auto second = runtime::channel<Steady::time_point>(256);
  auto third = runtime::channel<Steady::time_point>(256);
  auto spans = std::make_shared<std::vector<Nanos>>();
  auto mutex = std::make_shared<std::mutex>();
  auto a = runtime::spawn(runtime, forward(std::move(first.second), std::move(second.first)));
  auto b = runtime::spawn(runtime, forward(std::move(second.second), std::move(third.first)));
  auto c = runtime::spawn(runtime, arrive(std::move(third.second), spans, mutex));
  auto next = Steady::now();
  for (int turn = 0; turn < kTurns; ++turn) {
    next += kChunkPeriod * kChunksPerTurn;
    std::this_thread::sleep_until(next);
    (void)first.first.try_send(Steady::now());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard lock(*mutex);
  return *spans;
}

double percentile_us(std::vector<Nanos> spans, double fraction) {
  if (spans.empty()) {
    return 0;
  }
  std::sort(spans.begin(), spans.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(spans.size() - 1));
  return static_cast<double>(spans[at].count()) / 1000.0;
}

}  // namespace

void in_process_mode(zanvel::runtime::Runtime& runtime, zanvel::bench::Verdicts& verdicts) {
  const auto agent = agent_turns(runtime);
  const auto hops = bare_hops(runtime);
  const double agent_median = percentile_us(agent, 0.5);
  const double agent_p99 = percentile_us(agent, 0.99);
  const double hops_median = percentile_us(hops, 0.5);
  const double hops_p99 = percentile_us(hops, 0.99);
  std::printf("voice turn (%zu turns): median %.1f us, p99 %.1f us\n", agent.size(), agent_median, agent_p99);
  std::printf("bare hops  (%zu sends): median %.1f us, p99 %.1f us\n", hops.size(), hops_median, hops_p99);
  verdicts.at_most("voice turn / bare hops, median", hops_median > 0 ? agent_median / hops_median : 1e9, 2.0);
  verdicts.at_most("voice turn / bare hops, 99th percentile", hops_p99 > 0 ? agent_p99 / hops_p99 : 1e9, 5.0);
}

// The log writes every line to standard error too: that copy goes to stderr.log in the scratch
// home, and the bench's own complaints to the stream returned, the standard error it was given.
std::FILE* keep_log_lines_in(const std::filesystem::path& home) {
  const int given = ::dup(STDERR_FILENO);
  const int file = ::open((home / "stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (given < 0 || file < 0) return stderr;
  ::dup2(file, STDERR_FILENO);
  ::close(file);
  std::FILE* errors = ::fdopen(given, "w");
  if (errors == nullptr) return stderr;
  std::setvbuf(errors, nullptr, _IONBF, 0);
  return errors;
}

int main(int argc, char** argv) {
  const bool wire_only = argc > 1 && std::string_view(argv[1]) == "wire";
  // The agent's log lines go to the scratch home, away from the results.
  auto home = zanvel::util::ScratchFolder::create_temporary("zanvel-bench-voice");
  if (!home) {
    std::fprintf(stderr, "voice_turn: no scratch folder: %s\n", home.error().message.c_str());
    return 2;
  }
  std::FILE* errors = keep_log_lines_in(home->path());
  zanvel::log::init(home->path());
  auto runtime = zanvel::runtime::Runtime::create({.workers = 2, .blocking_threads = 1});
  if (!runtime) {
    std::fprintf(errors, "voice_turn: no runtime: %s\n", runtime.error().message.c_str());
    return 2;
  }
  zanvel::bench::Verdicts verdicts;
  if (!wire_only) in_process_mode(**runtime, verdicts);
  if (!wire_mode::run(home->path() / "wire", **runtime, &percentile_us, verdicts, errors)) return 2;
  return verdicts.exit_code();
}
