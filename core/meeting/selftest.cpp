#include "core/meeting/selftest.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <set>
#include <sstream>

#include "core/chat/memory_repo.h"
#include "core/meeting/call_apps.h"
#include "core/meeting/notes.h"
#include "core/meeting/recording.h"
#include "core/meeting/selftest_stubs.h"
#include "core/memory/dream.h"
#include "core/memory/query.h"
#include "core/memory/repo.h"
#include "core/memory/store.h"
#include "core/runtime/runtime.h"
#include "core/util/text.h"

namespace zanvel::meeting::selftest {
namespace {

constexpr std::size_t kToneSamples = 19200;  // 1.2 s
constexpr std::size_t kRowSamples = 35200;   // 2.2 s
constexpr std::size_t kChunk = 1600;         // 0.1 s
constexpr const char* kWeekday = "Friday";

struct Row {
  char code;
  MeetingTrack track;
  std::string text;
};

std::vector<Row> script() {
  return {{'a', MeetingTrack::Others, "Hi everyone, this is Anna. Thanks for joining."},
          {'m', MeetingTrack::Me, "Thanks Anna. Let us start with the launch date."},
          {'b', MeetingTrack::Others, "This is Bob. Let us move the launch to March."},
          {'a', MeetingTrack::Others, std::string("Agreed on March, and Bob sends the plan ") + kWeekday + "."},
          {'m', MeetingTrack::Me, "Great. I will update the budget sheet tomorrow."},
          {'b', MeetingTrack::Others, std::string("Perfect, I will send the plan on ") + kWeekday + "."}};
}

nlohmann::json canned_reply() {
  return {{"title", "Launch Review"},
          {"summary", "Anna and Bob agreed to move the launch to March while I update the budget sheet."},
          {"decisions", {"Move launch to March"}},
          {"action_items",
           {{{"owner", "Bob"}, {"task", "Send the new plan"}, {"due", kWeekday}},
            {{"owner", "Me"}, {"task", "Update the budget sheet"}, {"due", "tomorrow"}}}},
          {"speakers", {{"Speaker 1", "Anna"}, {"Speaker 2", "Bob"}}}};
}

struct Tracks {
  std::vector<float> me;
  std::vector<float> others;
  std::vector<SpeakerTurn> turns;
};

Tracks build_tracks(const std::vector<Row>& rows) {
  Tracks tracks;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::vector<float> spoken(kRowSamples, 0.0f);
    for (std::size_t i = 0; i < kToneSamples; ++i) {
      spoken[i] = 0.25f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * double(i) / 16000.0));
    }
    const std::vector<float> quiet(kRowSamples, 0.0f);
    const bool mine = rows[r].track == MeetingTrack::Me;
    tracks.me.insert(tracks.me.end(), mine ? spoken.begin() : quiet.begin(), mine ? spoken.end() : quiet.end());
    tracks.others.insert(tracks.others.end(), mine ? quiet.begin() : spoken.begin(), mine ? quiet.end() : spoken.end());
    if (!mine) {
      const double start = 2.2 * static_cast<double>(r);
      tracks.turns.push_back({std::string(1, rows[r].code), start, start + 1.2});
    }
  }
  return tracks;
}

class Checks {
 public:
  void check(bool passed, const std::string& label) {
    std::cout << (passed ? "PASS " : "FAIL ") << label << std::endl;
    all_ = all_ && passed;
  }
  bool all() const { return all_; }

 private:
  bool all_ = true;
};

bool call_apps_recognised() {
  for (const char* id : {"us.zoom.xos", "com.google.Chrome.helper", "com.microsoft.teams2", "zoom"}) {
    if (!is_call_app(id)) return false;
  }
  return !is_call_app("com.apple.Music") && !is_call_app("");
}

void feed(MeetingRecording& recording, const Tracks& tracks) {
  for (std::size_t at = 0; at < tracks.me.size(); at += kChunk) {
    const std::size_t end = std::min(at + kChunk, tracks.me.size());
    recording::push_samples(recording, MeetingTrack::Me, std::span(tracks.me).subspan(at, end - at));
    if (tracks.others.size() >= end) {
      recording::push_samples(recording, MeetingTrack::Others, std::span(tracks.others).subspan(at, end - at));
    }
  }
}

bool any_segment_holds(const std::vector<MeetingSegment>& segments, MeetingTrack track, std::string_view word) {
  for (const auto& segment : segments) {
    if (segment.track == track && util::ascii_lower(segment.text).find(word) != std::string::npos) return true;
  }
  return false;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> transcript_labels(const std::string& note) {
  std::set<std::string> labels;
  std::istringstream lines(note);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("[")) continue;
    const auto close = line.find(']');
    if (close == std::string::npos) continue;
    const std::string rest = line.substr(close + 1);
    const auto colon = rest.find(':');
    if (colon == std::string::npos) continue;
    labels.insert(std::string(util::trim_whitespace(rest.substr(0, colon))));
  }
  return labels;
}

std::string set_text(const std::set<std::string>& labels) {
  std::string text = "{";
  for (const auto& label : labels) text += (text.size() > 1 ? ", \"" : "\"") + label + "\"";
  return text + "}";
}

std::uintmax_t size_of(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

}  // namespace

boost::asio::awaitable<bool> run_meeting_test(::zanvel::selftest::SelftestContext context) {
  Checks checks;
  checks.check(call_apps_recognised(), "call apps");

  const std::vector<Row> rows = script();
  const Tracks tracks = build_tracks(rows);
  std::vector<std::string> texts;
  for (const Row& row : rows) texts.push_back(row.text);
  const std::filesystem::path folder = context.home / "meetings" / "selftest";
  const double started_at =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();

  auto opened = recording::open_recording(context.runtime->executor(), folder, started_at,
                                          std::make_shared<selftest_stubs::QueuedTranscriber>(texts));
  if (!opened) {
    checks.check(false, "recording opens");
    co_return false;
  }
  feed(**opened, tracks);
  const std::vector<MeetingSegment> segments = co_await recording::record(**opened);
  checks.check(any_segment_holds(segments, MeetingTrack::Me, "budget"), "my words transcribed");
  checks.check(any_segment_holds(segments, MeetingTrack::Others, "march"), "their words transcribed");

  auto store = memory::repo::open_memory_store(context.home);
  chat::RepoMemoryStore memory(store);
  selftest_stubs::FixedVoiceSplitter splitter(tracks.turns);
  selftest_stubs::CannedNotesModel model(canned_reply());
  const std::string said =
      co_await notes::write_notes(*context.runtime, folder, segments, splitter, model, memory, started_at, std::nullopt);
  std::cout << "  " << said << std::endl;

  const auto labels = transcript_labels(read_text(folder / "transcript.md"));
  const auto others = std::count_if(labels.begin(), labels.end(), [](const std::string& l) { return l != "Me"; });
  checks.check(labels.contains("Me") && others >= 2, "speakers told apart: " + set_text(labels));

  const auto me_size = size_of(folder / "me.wav");
  const auto others_size = size_of(folder / "others.wav");
  checks.check(me_size >= 1001 && others_size >= 1001,
               "audio kept (" + std::to_string(me_size) + " + " + std::to_string(others_size) + " bytes)");

  std::optional<memory::MemoryEntry> meeting_note;
  for (auto& item : memory::store::list_items(*store)) {
    if (item.kind == "meeting") {
      meeting_note = std::move(item);
      break;
    }
  }
  checks.check(meeting_note.has_value(), "meeting note saved");

  const auto found = memory::query::search_items(*store, "what did we agree with Anna", 5);
  checks.check(!found.empty() && found.front().kind == "meeting", "recall finds the meeting");

  selftest_stubs::CapturingModel capturing;
  co_await memory::passes::run_dream(*store, capturing, true);
  const std::string kept = capturing.kept();
  checks.check(meeting_note && !kept.empty() && kept.find(meeting_note->id) == std::string::npos,
               "dream leaves meeting notes alone");
  co_return checks.all();
}

}  // namespace zanvel::meeting::selftest
