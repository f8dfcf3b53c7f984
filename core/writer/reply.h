// Reading the model's reply object into what the job does with the field, and the one outcome
// line a job writes. Pure apart from the log; safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/writer/job.h"

namespace zanvel::writer {

struct WriteReply {
  std::string text;
  std::size_t typed_chars = 0;  // characters to erase first in a field that could not be read
  bool insert = false;          // at the caret, else over the job's target span
  friend bool operator==(const WriteReply&, const WriteReply&) = default;
};

struct ClarifyReply {
  std::string question;
  friend bool operator==(const ClarifyReply&, const ClarifyReply&) = default;
};

using WriterReply = std::variant<WriteReply, ClarifyReply, WriterError>;

namespace reply {

WriterReply parse(const nlohmann::json& reply, const WriterJob& job, bool draft_ends_unfinished, bool can_clarify);

}  // namespace reply

namespace outcome {

// The line without the log's own stamp.
std::string line(std::string_view app, const JobResult& result, std::uint64_t ms);

void log(std::string_view app, const JobResult& result, std::uint64_t ms);

}  // namespace outcome

}  // namespace zanvel::writer
