#include "core/meeting/notes.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <map>

#include "core/agent/talk_over.h"
#include "core/chat/memory_port.h"
#include "core/log/log.h"
#include "core/proactive/local_time.h"
#include "core/util/atomic_write.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::meeting::notes {
namespace {

constexpr double kEchoWindow = 1.5;
constexpr double kEchoSimilarity = 0.6;

constexpr std::string_view kSystemPrompt =
    "You turn a call transcript into meeting notes. Lines read \"[mm:ss] Label: text\". \"Me\" is the user. "
    "Every other label (Speaker 1, Speaker 2, Them) is another person, told apart by voice, and is sometimes "
    "wrong. Name a label only when the transcript or a calendar guest makes it clear (a greeting, \"this is "
    "Anna\", being addressed by name); otherwise leave it out. Write in the language of the call.\n"
    "Return JSON: {\"title\":\"what the call was about, 3-8 words\",\"summary\":\"2-4 sentences: what was "
    "discussed and concluded\",\"decisions\":[\"each thing that was agreed\"],\"action_items\":[{\"owner\":\"a "
    "name, or Me\",\"task\":\"what they will do\",\"due\":\"when, or empty\"}],\"speakers\":{\"Speaker "
    "1\":\"Anna\"}}";

constexpr std::string_view kNoSummary = "No summary: the model could not be reached. The transcript is saved.";

struct Reply {
  std::string title;
  std::string summary;
  std::vector<std::string> decisions;
  std::vector<std::string> actions;
};

bool has_others(const std::vector<MeetingSegment>& segments) {
  return std::any_of(segments.begin(), segments.end(),
                     [](const MeetingSegment& s) { return s.track == MeetingTrack::Others; });
}

std::vector<SpeakerTurn> split_voices(const std::filesystem::path& folder, const std::vector<MeetingSegment>& segments,
                                      VoiceSplitter& splitter) {
  if (!has_others(segments)) return {};
  auto turns = splitter.split(folder / "others.wav");
  if (!turns) {
    log::write_line("meeting: telling voices apart failed: " + turns.error());
    return {};
  }
  return std::move(*turns);
}

void label_segments(std::vector<MeetingSegment>& segments, const std::vector<SpeakerTurn>& turns) {
  std::map<std::string, int> numbers;
  for (MeetingSegment& segment : segments) {
    if (segment.track == MeetingTrack::Me) {
      segment.label = "Me";
      continue;
    }
    segment.label = "Them";
    if (turns.empty()) continue;
    const SpeakerTurn* best = nullptr;
    double best_overlap = 0;
    for (const SpeakerTurn& turn : turns) {
      const double overlap = std::min(segment.end, turn.end) - std::max(segment.start, turn.start);
      if (!best || std::strong_order(overlap, best_overlap) >= 0) {
        best = &turn;
        best_overlap = overlap;
      }
    }
    if (!(best_overlap > 0)) continue;
    auto [at, added] = numbers.try_emplace(best->label, static_cast<int>(numbers.size()) + 1);
    segment.label = fmt::format("Speaker {}", at->second);
  }
}

// The last `limit` Unicode scalar values of `text`.
std::string last_chars(std::string text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t at = text.size(); at > 0; --at) {
    if ((static_cast<unsigned char>(text[at - 1]) & 0xC0) == 0x80) continue;
    if (++count > limit) return text.substr(at);
  }
  return text;
}

void apply_speakers(std::vector<MeetingSegment>& segments, const nlohmann::json& speakers) {
  if (!speakers.is_object()) return;
  for (MeetingSegment& segment : segments) {
    auto named = speakers.find(segment.label);
    if (named == speakers.end() || !named->is_string()) continue;
    const std::string_view name = util::trim_whitespace(named->get_ref<const std::string&>());
    if (!name.empty()) segment.label = std::string(name);
  }
}

Reply read_reply(const nlohmann::json& reply, std::vector<MeetingSegment>& segments, double started_at) {
  Reply read;
  const bool object = reply.is_object();
  if (object && reply.contains("speakers")) apply_speakers(segments, reply["speakers"]);
  const auto text_at = [&](const char* key) -> const std::string* {
    if (!object) return nullptr;
    auto found = reply.find(key);
    return found != reply.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
  };
  const std::string* title = text_at("title");
  read.title = title && !title->empty() ? *title : "Call on " + local_time_text(started_at, "%-d %b %H:%M");
  const std::string* summary = text_at("summary");
  read.summary = summary ? *summary : std::string(kNoSummary);
  if (object && reply.contains("decisions") && reply["decisions"].is_array()) {
    for (const auto& decision : reply["decisions"]) {
      if (decision.is_string()) read.decisions.push_back(decision.get<std::string>());
    }
  }
  if (object && reply.contains("action_items") && reply["action_items"].is_array()) {
    for (const auto& item : reply["action_items"]) {
      if (auto text = action_item_text(item)) read.actions.push_back(std::move(*text));
    }
  }
  return read;
}

std::string with_list(const std::vector<MeetingSegment>& segments) {
  std::vector<std::string> names;
  for (const MeetingSegment& segment : segments) {
    if (segment.label == "Me") continue;
    if (std::find(names.begin(), names.end(), segment.label) == names.end()) names.push_back(segment.label);
  }
  return names.empty() ? std::string("nobody else") : fmt::format("{}", fmt::join(names, ", "));
}

std::string note_text(const Reply& reply, const std::string& long_date, std::uint64_t minutes,
                      const std::string& with, const std::vector<MeetingSegment>& segments) {
  return fmt::format("# {}\n{} \u00b7 {} min \u00b7 with {}\n\n## Summary\n{}\n\n## Decisions\n{}\n## Action items\n{}"
                     "\n## Transcript\n{}\n",
                     reply.title, long_date, minutes, with, reply.summary, bullet_list(reply.decisions),
                     bullet_list(reply.actions), render_transcript(segments));
}

std::string memory_text(const Reply& reply, const std::string& long_date, std::uint64_t minutes,
                        const std::string& with, const std::string& transcript_path) {
  std::string text = fmt::format("Meeting on {}, {} min, with {}. {}", long_date, minutes, with, reply.summary);
  if (!reply.decisions.empty()) text += fmt::format(" Agreed: {}.", fmt::join(reply.decisions, "; "));
  if (!reply.actions.empty()) text += fmt::format(" Action items: {}.", fmt::join(reply.actions, "; "));
  return text + " Full transcript: " + transcript_path + ".";
}

}  // namespace

std::string_view system_prompt() { return kSystemPrompt; }

std::vector<MeetingSegment> drop_echoes(std::vector<MeetingSegment> segments) {
  std::vector<const MeetingSegment*> others;
  for (const MeetingSegment& segment : segments) {
    if (segment.track == MeetingTrack::Others) others.push_back(&segment);
  }
  std::vector<MeetingSegment> kept;
  for (MeetingSegment& segment : segments) {
    const bool echo = segment.track == MeetingTrack::Me &&
                      std::any_of(others.begin(), others.end(), [&](const MeetingSegment* o) {
                        return segment.end + kEchoWindow > o->start && o->end + kEchoWindow > segment.start &&
                               agent::talk_over::text_similarity(segment.text, o->text) > kEchoSimilarity;
                      });
    if (!echo) kept.push_back(segment);
  }
  return kept;
}

std::string render_transcript(const std::vector<MeetingSegment>& segments) {
  std::string out;
  for (const MeetingSegment& segment : segments) {
    const double start = segment.start > 0 ? segment.start : 0;
    const auto whole = start >= 9.2e18 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(start);
    if (!out.empty()) out += '\n';
    out += fmt::format("[{:02}:{:02}] {}: {}", whole / 60, whole % 60, segment.label, segment.text);
  }
  return out;
}

std::string local_time_text(double seconds, std::string_view pattern) {
  double whole = std::isnan(seconds) ? 0 : std::trunc(seconds);
  whole = std::clamp(whole, -9.2e18, 9.2e18);
  const auto zone = proactive::time::local_zone();
  std::string expanded;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (pattern.substr(at, 3) == "%-d") {
      const std::string day = proactive::time::format_local(whole, "%d", zone);
      if (day.empty()) return {};
      expanded += day.front() == '0' ? day.substr(1) : day;
      at += 2;
    } else {
      expanded += pattern[at];
    }
  }
  return proactive::time::format_local(whole, expanded, zone);
}

std::optional<std::string> action_item_text(const nlohmann::json& item) {
  if (!item.is_object()) return std::nullopt;
  const auto text_of = [&](const char* key) -> std::string {
    auto found = item.find(key);
    return found != item.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  const std::string task = text_of("task");
  if (task.empty()) return std::nullopt;
  const std::string owner = text_of("owner");
  const std::string due = text_of("due");
  return (owner.empty() ? "" : owner + ": ") + task + (due.empty() ? "" : " (" + due + ")");
}

std::string bullet_list(const std::vector<std::string>& items) {
  if (items.empty()) return "- none\n";
  std::string out;
  for (const std::string& item : items) out += "- " + item + "\n";
  return out;
}

std::uint64_t duration_minutes(const std::vector<MeetingSegment>& segments) {
  double largest = 0;
  for (const MeetingSegment& segment : segments) {
    if (!std::isnan(segment.end) && segment.end > largest) largest = segment.end;
  }
  const double minutes = std::floor(largest / 60 + 0.5);
  if (!(minutes >= 1)) return 1;
  if (minutes >= 1.8e19) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(minutes);
}

std::string meeting_name(const std::filesystem::path& folder) {
  std::string name = folder.filename().string();
  if (name.empty() || name == "." || name == ".." || !util::is_valid_utf8(name)) return "call";
  return name;
}

boost::asio::awaitable<std::string> write_notes(runtime::Runtime& runtime, std::filesystem::path folder,
                                                std::vector<MeetingSegment> segments, VoiceSplitter& splitter,
                                                NotesModel& model, chat::MemoryStore& memory, double started_at,
                                                std::optional<std::string> calendar) {
  std::vector<MeetingSegment> kept = drop_echoes(std::move(segments));
  const std::uint64_t minutes = duration_minutes(kept);
  const std::string name = meeting_name(folder);
  if (kept.empty()) co_return "That call had no speech I could make out. The audio is in meetings/" + name + ".";

  label_segments(kept, split_voices(folder, kept, splitter));
  const std::string user = "Calendar events around the start: " + (calendar ? *calendar : std::string("none")) +
                           "\n\nTranscript:\n" + last_chars(render_transcript(kept), kPromptTranscriptChars);
  std::string system(kSystemPrompt);
  auto answer = co_await model.complete_json(std::move(system), user, kNotesLimit, 0.0f);
  nlohmann::json reply = nlohmann::json::object();
  if (answer) {
    reply = std::move(*answer);
  } else {
    log::write_line("meeting: summary failed: " + answer.error());
  }
  const Reply read = read_reply(reply, kept, started_at);
  const std::string long_date = local_time_text(started_at, "%-d %b %Y %H:%M");
  const std::string with = with_list(kept);
  const std::string transcript_path = "meetings/" + name + "/transcript.md";

  auto written = util::atomic_write::write_file_atomic(folder / "transcript.md",
                                                       note_text(read, long_date, minutes, with, kept));
  if (!written) {
    log::write_line("meeting: saving transcript.md failed: " + written.error().message);
    co_return "Could not save the meeting notes: " + written.error().message;
  }
  // The memory writes the note and commits its folder: disk work, kept off the runtime threads.
  auto save = [&memory, text = memory_text(read, long_date, minutes, with, transcript_path),
               title = "Meeting: " + read.title] {
    return memory.remember("meeting", text, title, chat::MemoryShelf::Notes);
  };
  const bool remembered = co_await runtime.spawn_blocking(std::move(save));
  if (!remembered) {
    log::write_line("meeting: saving the memory note failed");
    co_return "Could not save the meeting notes: the memory did not keep the note. The transcript is in " +
        transcript_path + ".";
  }
  log::write_line("meeting: saved " + transcript_path);
  co_return "Saved meeting notes: " + read.title + ".";
}

}  // namespace zanvel::meeting::notes
