// The model requests of the proactive messages (prompt reminders, morning brief, evening wrap)
// and how a reply becomes a message. Pure text builders and one asynchronous call.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/proactive/store.h"

namespace zanvel::proactive::scheduler {

struct MessageTexts {
  std::string system;
  std::string user;
};

// The request for a reminder with "prompt".
MessageTexts prompt_texts(std::string_view request, std::string_view chronicle_json);

// The request for the brief of `kind` ("morning" or "evening") with its context line(s).
MessageTexts brief_texts(std::string_view kind, std::string_view context);

// Why no message came. Only a failed request is worth a log line on each try.
struct NoMessage {
  enum class Kind { NoModel, RequestFailed, NoText };
  Kind kind;
  std::string reason;
};

// The model's trimmed "message", or why none came: no model, a failed request (its error), or a
// reply without a non-empty string "message". Logs nothing.
boost::asio::awaitable<std::expected<std::string, NoMessage>> generate_message(ProactiveStore& store,
                                                                               MessageTexts texts);

// The first 90 words joined by single blanks when it has more, else the text as it is.
std::string cut_to_words(const std::string& text, std::size_t limit = 90);

}  // namespace zanvel::proactive::scheduler
