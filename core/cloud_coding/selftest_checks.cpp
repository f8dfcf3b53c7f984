#include <fstream>

#include "core/cloud_coding/selftest.h"
#include "core/cloud_coding/selftest_helpers.h"
#include "core/cloud_coding/service.h"
#include "core/json/reader.h"
#include "core/json/writer.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_coding::selftest {
namespace {

namespace asio = boost::asio;
using selftest_helpers::post_model;

constexpr std::string_view kExpectedBase = "http://127.0.0.1:47219/v1beta";

Json prompt_body(std::string_view text) {
  Json part = Json::object();
  part["text"] = text;
  Json content = Json::object();
  content["parts"] = Json::array({std::move(part)});
  content["role"] = "user";
  return Json{{"contents", Json::array({std::move(content)})}};
}

std::string ascii_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool says_ok(const std::string& text) { return ascii_upper(text).find("OK") != std::string::npos; }

// candidates[0].content.parts[0].text holds "OK" in any case.
bool first_part_says_ok(const std::string& text) {
  auto reply = json::parse_sorted(text, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!reply) return false;
  const Json* at = &*reply;
  for (const char* step : {"candidates", "0", "content", "parts", "0", "text"}) {
    if (std::string_view(step) == "0") {
      if (!at->is_array() || at->empty()) return false;
      at = &(*at)[0];
    } else {
      if (!at->is_object() || !at->contains(step)) return false;
      at = &(*at)[step];
    }
  }
  return at->is_string() && says_ok(at->get<std::string>());
}

bool forwarded_as_expected(const std::vector<selftest_stub::RecordedRequest>& records) {
  if (records.size() < 3) return false;
  for (const auto& record : records) {
    if (record.pot != "coding" || record.authorization != "Bearer fake-agent-marker") return false;
  }
  return records[0].model == "gemini-4-neon" && records[0].stream == true && records[1].model == "gemini-4-hydrogen" &&
         records[1].stream == false;
}

bool registered_entry_is_right(const Json& providers, const std::filesystem::path& register_home,
                               const std::string& key) {
  if (!providers.is_object() || !providers.contains(std::string(kProviderId)) || !providers[std::string(kProviderId)].is_object()) {
    return false;
  }
  const Json& entry = providers[std::string(kProviderId)];
  if (!entry.contains("baseUrl") || entry["baseUrl"] != kExpectedBase || entry.contains("apiKey")) return false;
  return selftest_helpers::auth_key(register_home) == key && providers.contains("ollama");
}

std::string fixture_models() {
  Json ollama = Json::object();
  ollama["api"] = "openai-completions";
  ollama["apiKey"] = "ollama";
  ollama["baseUrl"] = "http://localhost:11434/v1";
  return json::write_compact(Json{{"providers", Json{{"ollama", std::move(ollama)}}}});
}

}  // namespace

asio::awaitable<void> endpoint_checks(asio::any_io_executor executor, std::uint16_t port, const std::string& key,
                                      const selftest_stub::StubGateway& stub, bool& all_passed) {
  const ::zanvel::http::Client client(executor);
  const Json prompt = prompt_body("Reply with the single word OK.");
  auto wrong = co_await post_model(client, port, "gemini-4-neon:generateContent", "lemon", prompt);
  report_check(all_passed, wrong.first == 401, "a wrong key is refused");
  auto other = co_await post_model(client, port, "gemini-3.8-flash:generateContent", key, prompt);
  report_check(all_passed, other.first == 404, "other models are refused");
  auto streamed = co_await post_model(client, port, "gemini-4-neon:streamGenerateContent?alt=sse", key, prompt);
  report_check(all_passed, streamed.first == 200 && streamed.second.starts_with("data:") && says_ok(streamed.second),
               "streams Neon from Zanvel Cloud");
  auto once = co_await post_model(client, port, "gemini-4-hydrogen:generateContent", key, prompt);
  report_check(all_passed, once.first == 200 && first_part_says_ok(once.second), "answers Hydrogen in one reply");
  auto quota = co_await post_model(client, port, "gemini-4-neon:generateContent", key, prompt_body("TRIGGER_429"));
  report_check(all_passed, quota.first == 429 && quota.second.find("RESOURCE_EXHAUSTED") != std::string::npos,
               "passes through 429 quota errors");
  report_check(all_passed, forwarded_as_expected(stub.recorded_requests()), "forwards with pot coding and Zanvel token");
}

asio::awaitable<void> registration_checks(const std::filesystem::path& home, const std::filesystem::path& register_home,
                                          const std::string& key, account::AccountService& account,
                                          std::optional<EndpointHandle>& endpoint, bool& all_passed,
                                          std::uint16_t port) {
  const std::filesystem::path models = vek_models_path(register_home);
  std::error_code ignored;
  std::filesystem::create_directories(models.parent_path(), ignored);
  std::ofstream(models, std::ios::binary | std::ios::trunc) << fixture_models();
  auto registered = co_await register_provider(home, register_home, kDefaultPort);
  const Json providers = selftest_helpers::read_providers(models);
  report_check(all_passed, registered.value_or(false) && registered_entry_is_right(providers, register_home, key),
               "registers zanvel-cloud in vek's models.json, its key only in auth.json");
  std::optional<Json> entry;
  if (providers.is_object() && providers.contains(std::string(kProviderId))) entry = providers[std::string(kProviderId)];
  co_await selftest_helpers::run_vek(register_home, std::move(entry), key, port, all_passed);
  const bool signed_out = account.sign_out().has_value();
  if (endpoint) endpoint->fire();
  endpoint.reset();
  auto removed = co_await unregister_provider(home, register_home);
  const bool key_gone = !selftest_helpers::auth_key(register_home).has_value();
  const Json after = selftest_helpers::read_providers(models);
  report_check(all_passed,
               key_gone && removed.value_or(false) && signed_out && after.is_object() && !after.contains(std::string(kProviderId)) &&
                   after.contains("ollama"),
               "removes zanvel-cloud and its key on sign-out and keeps the rest");
}

}  // namespace zanvel::cloud_coding::selftest
