#include "core/provider/openai/web_search.h"

#include <algorithm>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/provider/http_status.h"
#include "core/provider/openai_json.h"
#include "core/provider/openai/tool_markup.h"
#include "core/provider/provider_store.h"

namespace zanvel::provider::openai_search {
namespace {

namespace ja = json_access;

constexpr std::string_view kInstructions =
    "Search the web and answer briefly and exactly in plain sentences. Include dates and numbers as "
    "published. No markdown.";

void collect_content(const Json& content, SearchFindings& findings) {
  for (const auto& element : content) {
    if (!element.is_object()) continue;
    if (const std::string* text = ja::string_member(element, "text")) findings.answer += *text;
    const Json* annotations = ja::array_member(element, "annotations");
    if (annotations == nullptr) continue;
    for (const auto& annotation : *annotations) {
      const std::string* url = ja::string_member(annotation, "url");
      if (url == nullptr) continue;
      if (std::find(findings.sources.begin(), findings.sources.end(), *url) == findings.sources.end()) {
        findings.sources.push_back(*url);
      }
    }
  }
}

}  // namespace

SearchFindings collect_findings(const Json& reply) {
  SearchFindings findings;
  const Json* output = ja::array_member(reply, "output");
  if (output == nullptr) return findings;
  for (const auto& item : *output) {
    const std::string* type = ja::string_member(item, "type");
    const Json* content = ja::array_member(item, "content");
    if (type != nullptr && *type == "message" && content != nullptr) collect_content(*content, findings);
  }
  return findings;
}

boost::asio::awaitable<std::expected<Json, ProviderError>> web_search(std::shared_ptr<::zanvel::http::Client> client,
                                                                     ResolvedSettings settings, std::string query) {
  if (settings.backend != ProviderBackend::OpenAI || settings.text_key.empty() || settings.claim) {
    co_return std::unexpected(failed("Web search needs your OpenAI API key in Account settings."));
  }
  std::string address = settings.bases.openai;
  while (address.ends_with('/')) address.pop_back();
  address += "/responses";
  if (!boost::urls::parse_absolute_uri(address)) co_return std::unexpected(failed("Invalid OpenAI URL"));

  ::zanvel::http::Request request;
  request.method = "POST";
  request.url = std::move(address);
  request.timeout = kSearchTimeout;
  request.headers = {{"content-type", "application/json"}, {"authorization", "Bearer " + settings.text_key}};
  request.body = json::write_compact(Json{{"model", std::string(kSearchModel)},
                                          {"reasoning", {{"effort", "low"}}},
                                          {"tools", Json::array({{{"type", "web_search"}}})},
                                          {"instructions", std::string(kInstructions)},
                                          {"input", std::move(query)}});
  auto response = co_await client->send(std::move(request));
  if (!response) {
    const bool read_failed = response.error().kind == ::zanvel::http::HttpErrorKind::TooLarge;
    co_return std::unexpected(failed(fmt::format(
        fmt::runtime(read_failed ? "OpenAI search read failed: {}" : "OpenAI search failed: {}"),
        response.error().message)));
  }
  if (auto refused = http::error_from_status(response->status, response->body, "OpenAI")) {
    co_return std::unexpected(std::move(*refused));
  }
  auto reply = json::parse_sorted(response->body);
  if (!reply) co_return std::unexpected(failed("OpenAI returned an unreadable search reply"));
  SearchFindings findings = collect_findings(*reply);
  const std::string answer = openai_content::remove_link_citations(findings.answer);
  if (answer.empty()) co_return std::unexpected(failed("The web search found nothing."));
  if (findings.sources.size() > kMaxSources) findings.sources.resize(kMaxSources);
  co_return Json{{"ok", true}, {"answer", answer}, {"sources", findings.sources}};
}

boost::asio::awaitable<Json> web_search_answer(std::shared_ptr<Provider> provider, std::string query) {
  auto client = provider->snapshot().client;
  auto settings = provider->resolved_settings();
  auto found = co_await web_search(std::move(client), std::move(settings), std::move(query));
  if (!found) co_return Json{{"error", found.error().message()}};
  co_return std::move(*found);
}

}  // namespace zanvel::provider::openai_search
