#include "core/provider/selftest/http.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "core/provider/dispatch.h"
#include "core/provider/model_reply.h"
#include "core/secrets/secret_store.h"

namespace zanvel::provider::selftest_http {
namespace {

constexpr std::string_view kModel = "gemini-4-hydrogen";

std::vector<Json> function_calls(const std::optional<Json>& content) {
  std::vector<Json> calls;
  if (!content || !content->is_object() || !content->contains("parts")) return calls;
  auto cursor = model::next_function_call((*content)["parts"]);
  while (auto call = cursor.next()) calls.push_back(std::move(*call));
  return calls;
}

bool content_fits(const std::optional<Json>& content, const std::string& expected) {
  if (model::content_text(content) != expected) return false;
  std::vector<Json> calls = function_calls(content);
  if (calls.size() != 1 || !calls[0].is_object()) return false;
  const Json& call = calls[0];
  if (!call.contains("name") || call["name"] != "remember") return false;
  auto n = call.value(Json::json_pointer("/args/n"), Json());
  return n.is_number_integer() && n.get<std::int64_t>() == 7;
}

}  // namespace

void say(std::string_view line) { std::fputs((std::string(line) + "\n").c_str(), stdout); }

std::expected<std::shared_ptr<Provider>, std::string> open_store(const std::filesystem::path& provider_file,
                                                                 const std::filesystem::path& folder,
                                                                 std::optional<std::string> vek_google_key,
                                                                 boost::asio::any_io_executor executor) {
  ProviderSources sources;
  sources.provider_file = provider_file;
  sources.profile_dir = folder;
  sources.home_dir = folder;
  sources.vek_google_key = std::move(vek_google_key);
  // Keys once lived inside the provider file; one item per file keeps the keys of two fixture
  // files in one folder apart.
  sources.secrets = secrets::SecretStore::open_with(
      fmt::format("{}.{}", secrets::kSelftestItem, provider_file.stem().string()),
      std::make_shared<secrets::FileBackend>(folder));
  sources.executor = std::move(executor);
  return Provider::create(std::move(sources));
}

boost::asio::awaitable<std::expected<Json, ProviderError>> stream_content(std::shared_ptr<Provider> provider,
                                                                         std::string model, GeminiRequest request,
                                                                         std::chrono::milliseconds timeout,
                                                                         std::function<void(const std::string&)> heard) {
  http::GenerationStream stream =
      http::stream_generate(provider->snapshot(), provider->resolved_settings(), model, request, timeout);
  Json parts = Json::array();
  while (auto event = co_await http::next_event(stream)) {
    if (event->is_failure()) co_return std::unexpected(event->error());
    const Json& chunk = event->chunk();
    if (auto error = model::error_message(chunk, model)) co_return std::unexpected(std::move(*error));
    std::optional<Json> content = model::first_candidate_content(chunk);
    heard(model::content_text(content));
    if (content && content->is_object() && content->contains("parts") && (*content)["parts"].is_array()) {
      for (const Json& part : (*content)["parts"]) parts.push_back(part);
    }
  }
  Json gathered = provider::content("model", {});
  gathered["parts"] = std::move(parts);
  co_return gathered;
}

boost::asio::awaitable<bool> check_local_route(std::shared_ptr<Provider> provider, GeminiRequest request,
                                               std::string expected) {
  auto reply = co_await model::generate(kTimeLimit, provider, std::string(kModel), request);
  if (!reply) {
    say(fmt::format("local-routing: generate({}) failed: {}", expected, reply.error().message()));
    co_return false;
  }
  std::string heard;
  auto streamed = co_await stream_content(provider, std::string(kModel), request, kTimeLimit,
                                          [&heard](const std::string& text) { heard += text; });
  if (!streamed) {
    say(fmt::format("local-routing: stream({}) failed: {}", expected, streamed.error().message()));
    co_return false;
  }
  if (heard != expected) {
    say(fmt::format("local-routing: heard={:?} expected={:?}", heard, expected));
    co_return false;
  }
  co_return content_fits(model::first_candidate_content(*reply), expected) && content_fits(*streamed, expected);
}

}  // namespace zanvel::provider::selftest_http
