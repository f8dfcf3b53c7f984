// The writer's field-face tick on the X display (run under scripts/with-display.sh): one tick is
// a read of the focused field through the field port (on its field thread), the writer's lock
// and the publication of the view. Measured on the fixture editor holding 2,000 characters,
// beside a bare read of the same field on the calling thread. Goal: the median tick under 5 %
// of the tick's 150 ms period. Exits 1 when the goal is missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/platform_ports.h"
#include "app/writer_bridge/bridge.h"
#include "app/writer_bridge/face.h"
#include "bench/verdict.h"
#include "core/chat/memory_repo.h"
#include "core/settings/settings_store.h"
#include "core/writer/scripted_model.h"
#include "platform/linux/testing/desktop_fixture.h"

namespace {

using namespace zanvel;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 5;
constexpr int kSamples = 200;
constexpr std::size_t kFieldChars = 2000;
constexpr const char* kTitle = "Writer face tick";

std::string fixture_text() {
  const std::string sentence = "The quick brown fox jumps over the lazy dog, then naps. ";
  std::string text;
  while (text.size() < kFieldChars) text += sentence;
  text.resize(kFieldChars);
  return text;
}

struct Spread {
  double median_ms;
  double p95_ms;
};

template <class F>
Spread measure(F once) {
  for (int i = 0; i < kWarmUp; ++i) once();
  std::vector<double> samples;
  for (int i = 0; i < kSamples; ++i) {
    const auto start = Clock::now();
    once();
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 95 / 100]};
}

// Waits (bounded) until the port reads the fixture's field with all its text.
bool field_ready(desktop::FieldPort& port) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < until) {
    auto read = port.read_focused_field();
    if (read && *read && (*read)->window_title == kTitle && (*read)->text.size() == kFieldChars) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

int main() {
  char scratch[] = "/tmp/zanvel-writer-face-tick-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  const std::filesystem::path home = std::filesystem::path(scratch) / "zanvel";
  std::filesystem::create_directories(home);
  ::setenv("ZANVEL_HOME", home.c_str(), 1);
  const auto text_file = std::filesystem::path(scratch) / "field.txt";
  std::ofstream(text_file) << fixture_text();

  platform::testing::DesktopFixture fixture({"--editor", kTitle, text_file.string()});
  auto ports = app::platform_ports();
  if (!fixture.ready() || !ports || !field_ready(*ports->field)) {
    std::fprintf(stderr, "writer_face_tick: the fixture field could not be read\n");
    return 2;
  }
  auto settings = settings::SettingsStore::open(home, {});
  if (!settings) return 2;
  auto writer = std::make_shared<writer::WriterService>(writer::WriterPorts{
      ports->field, std::make_shared<writer::ScriptedWriterModel>(), chat::open_repo_memory(home), *settings,
      std::make_shared<writer::NullWindowContext>(), std::make_shared<writer::NullDictationTranscriber>()});

  // The fixture is this program's child, so the face stays hidden by the own-windows rule: what
  // the ticks read is checked by a read on the same path once they are done.
  const Spread tick = measure([&] { (void)writer_bridge::face_tick(*writer, {}); });
  const auto seen = writer_bridge::read_field(ports->field).field;
  const bool field_found = seen && seen->bounds && seen->bounds->width > 0;
  const Spread bare = measure([&] { (void)ports->field->read_focused_field(); });
  const double goal_ms = 0.05 * std::chrono::duration<double, std::milli>(writer_bridge::kFaceTickPeriod).count();

  std::printf("field-face tick on a %zu-character field (%d samples)\n", kFieldChars, kSamples);
  std::printf("  tick (read on the field thread, lock, publish): median %.3f ms, p95 %.3f ms\n", tick.median_ms,
              tick.p95_ms);
  std::printf("  bare field read on this thread:                  median %.3f ms, p95 %.3f ms\n", bare.median_ms,
              bare.p95_ms);
  zanvel::bench::Verdicts verdicts;
  verdicts.at_most("median tick (5 % of the tick period)", tick.median_ms, goal_ms, " ms");
  if (!field_found) std::fprintf(stderr, "writer_face_tick: the tick's read did not find the fixture's field\n");
  std::fflush(nullptr);
  std::_Exit(field_found ? verdicts.exit_code() : 2);
}
