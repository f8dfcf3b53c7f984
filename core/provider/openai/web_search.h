// The model's web_search tool answered through the OpenAI Responses API and its built-in search,
// only on the openai back-end with a key. Calls are independent and may run at once, sharing only
// the HTTP client.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.h"
#include "core/provider/provider_error.h"
#include "core/provider/settings.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::provider::openai_search {

inline constexpr std::string_view kSearchModel = "gpt-5-nano";
inline constexpr std::chrono::seconds kSearchTimeout{60};
inline constexpr std::size_t kMaxSources = 5;

// {"ok": true, "answer": text, "sources": [up to five distinct URLs]}, or the failure.
boost::asio::awaitable<std::expected<Json, ProviderError>> web_search(std::shared_ptr<::zanvel::http::Client> client,
                                                                     ResolvedSettings settings, std::string query);

// The answer and sources of a Responses reply, before cleaning and the limit.
struct SearchFindings {
  std::string answer;
  std::vector<std::string> sources;
};
SearchFindings collect_findings(const Json& reply);

// The web_search tool's answer over the store's client and settings; a failure is
// {"error": its message}.
boost::asio::awaitable<Json> web_search_answer(std::shared_ptr<Provider> provider, std::string query);

}  // namespace zanvel::provider::openai_search
