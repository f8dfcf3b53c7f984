// The meeting notes writer: from the transcribed segments of a finished recording to
// transcript.md in the meeting's folder, a memory note of kind "meeting" and one sentence for the
// user. It drops the user's echoes of the other side, labels the other voices through the voice
// splitter, and asks the notes model for a title, summary, decisions, action items and names,
// with fixed texts where the model fails. One call is one task; the splitter, the file write and
// the memory run on it, and the only suspension is the model's answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/meeting/segment.h"
#include "core/runtime/runtime.h"

namespace zanvel::chat {
class MemoryStore;
}

namespace zanvel::meeting {

// One stretch of one voice on others.wav, in seconds from the recording's start.
struct SpeakerTurn {
  std::string label;
  double start = 0;
  double end = 0;
};

class VoiceSplitter {
 public:
  virtual ~VoiceSplitter() = default;
  // The voices heard in the file at `others_wav`, or an error text.
  virtual std::expected<std::vector<SpeakerTurn>, std::string> split(const std::filesystem::path& others_wav) = 0;
};

class NotesModel {
 public:
  virtual ~NotesModel() = default;
  // The model's JSON answer to the notes prompt within `limit`, or an error text.
  virtual boost::asio::awaitable<std::expected<nlohmann::json, std::string>> complete_json(
      std::string system, std::string user, std::chrono::seconds limit, float temperature) = 0;
};

}  // namespace zanvel::meeting

namespace zanvel::meeting::notes {

inline constexpr std::chrono::seconds kNotesLimit{240};
inline constexpr std::size_t kPromptTranscriptChars = 400'000;

// The sentence for the user after the notes were written, or why they were not. The memory
// note is saved on the runtime's blocking pool.
boost::asio::awaitable<std::string> write_notes(runtime::Runtime& runtime, std::filesystem::path folder,
                                                std::vector<MeetingSegment> segments, VoiceSplitter& splitter,
                                                NotesModel& model, chat::MemoryStore& memory, double started_at,
                                                std::optional<std::string> calendar);

// The segments without the user's echoes of the other side.
std::vector<MeetingSegment> drop_echoes(std::vector<MeetingSegment> segments);

// "[mm:ss] Label: text" lines joined by "\n".
std::string render_transcript(const std::vector<MeetingSegment>& segments);

// `seconds` in the local zone with a strftime-like pattern ("%-d": the day without a leading
// zero); empty out of the calendar's range.
std::string local_time_text(double seconds, std::string_view pattern);

// "Owner: task (due)" of one action item; none without a task.
std::optional<std::string> action_item_text(const nlohmann::json& item);

// "- item\n" each, or "- none\n".
std::string bullet_list(const std::vector<std::string>& items);

// Whole minutes of a call whose last segment ends at `largest_end` seconds, at least 1.
std::uint64_t duration_minutes(const std::vector<MeetingSegment>& segments);

// The meeting's name: the folder's last component, else "call".
std::string meeting_name(const std::filesystem::path& folder);

// The two-line system prompt of the notes request.
std::string_view system_prompt();

}  // namespace zanvel::meeting::notes
