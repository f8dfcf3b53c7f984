// Translation of a Gemini-shaped request into an OpenAI chat-completions body, the schema type
// lowering the other translations share, and the chat-completions endpoint of a base address.
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>

#include "core/provider/openai/call_ids.h"

namespace zanvel::provider {

// Whether the service is asked to stream its reply.
enum class ReplyMode { Whole, Streamed };

// Every element of every "functionDeclarations" array of the request's "tools", in order.
std::vector<nlohmann::json> function_declarations(const nlohmann::json& request);

// An absolute https address, or http on localhost, 127.0.0.1 or [::1], with a host and without
// user, password, query or fragment; scheme and host lower-cased. None otherwise.
std::optional<boost::urls::url> parse_service_url(std::string_view text);

// The chat-completions endpoint of a base address ("/chat/completions" appended unless it is
// there already, trailing slashes dropped), or none when the base is not a service address.
std::optional<boost::urls::url> chat_completions_url(std::string_view base);

// True for http addresses whose host is localhost, 127.0.0.1 or [::1].
bool is_local_http(const boost::urls::url& url);

namespace openai_translate {

// The chat-completions body for `model`. Never fails; unusable members are skipped.
nlohmann::json build_request(std::string_view model, const nlohmann::json& request, ReplyMode mode);

// Appends the messages of one non-model turn.
void user_turn_messages(std::vector<nlohmann::json>& messages, const nlohmann::json& parts,
                        CallPairing& pairing);

// A deep copy of a schema whose string "type" members are lowered (ASCII A-Z only).
nlohmann::json lowercase_schema_types(const nlohmann::json& value);

}  // namespace openai_translate
}  // namespace zanvel::provider
