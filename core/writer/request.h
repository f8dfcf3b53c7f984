// Turning a field and an instruction into one model request: the job's scope and target span,
// and the request object with the two flags the reply parser needs. Pure apart from the secret
// redaction; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/writer/job.h"

namespace zanvel::writer {

namespace execute {

// Chooses the scope and the target span; copies the rest.
WriterJob measure_field(const FieldRecord& field, std::optional<std::string> input, bool dictated,
                        std::vector<Clarification> clarifications);

}  // namespace execute

namespace request {

inline constexpr std::string_view kCaretMarker = "\u27E6caret\u27E7";

struct BuiltRequest {
  nlohmann::json object;  // keys in byte order
  bool draft_ends_unfinished = false;
  bool can_clarify = false;
};

BuiltRequest build(const WriterJob& job, const WriterContext& context);

// The recall query: input, field text and the last 600 characters of the window text.
std::string recall_query(const WriterJob& job, std::string_view window_text);

}  // namespace request

}  // namespace zanvel::writer
