#include "core/cloud_coding/selftest_helpers.h"

#include <fstream>
#include <iostream>

#include "core/cloud_coding/selftest.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/provider/vek_signin/auth.h"
#include "core/subagents/vek.h"
#include "core/util/child_run.h"
#include "core/util/read_file.h"
#include "core/util/utf8.h"

extern char** environ;

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_coding::selftest_helpers {
namespace {

constexpr std::string_view kPrompt = "Reply with the single word OK.";
constexpr std::size_t kErrorTail = 800;

std::string ascii_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The last `count` characters of UTF-8 text.
std::string last_chars(const std::string& text, std::size_t count) {
  std::size_t start = text.size();
  std::size_t seen = 0;
  while (start > 0 && seen < count) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++seen;
  }
  return text.substr(start);
}

bool dropped_variable(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  return name.starts_with("SENPI_") || name.starts_with("PI_") || name.starts_with("VEK_");
}

void write_compact(const std::filesystem::path& path, const Json& document) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << json::write_compact(document);
}

}  // namespace

boost::asio::awaitable<std::pair<std::uint16_t, std::string>> post_model(const ::zanvel::http::Client& client,
                                                                         std::uint16_t port, std::string path,
                                                                         std::string key, Json body) {
  ::zanvel::http::Request request;
  request.method = "POST";
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/v1beta/models/" + path;
  request.headers = {{"x-goog-api-key", std::move(key)}, {"Content-Type", "application/json"}};
  request.body = json::write_compact(body);
  request.allow_plain_http = ::zanvel::http::AllowPlainHttp::Yes;
  auto reply = co_await client.send(std::move(request));
  if (!reply) co_return std::pair<std::uint16_t, std::string>{0, std::string()};
  co_return std::pair<std::uint16_t, std::string>{static_cast<std::uint16_t>(reply->status), std::move(reply->body)};
}

Json read_providers(const std::filesystem::path& models_file) {
  auto text = util::read_whole_file(models_file);
  if (!text) return Json::object();
  auto parsed = json::parse_sorted(*text, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!parsed || !parsed->is_object() || !parsed->contains("providers")) return Json::object();
  return (*parsed)["providers"];
}

std::optional<std::string> auth_key(const std::filesystem::path& register_home) {
  auto entry = provider::vek_auth::read_auth_file(register_home, provider::vek_auth::kCloudRecord);
  if (!entry || !entry->is_object() || !entry->contains("key") || !(*entry)["key"].is_string()) return std::nullopt;
  return (*entry)["key"].get<std::string>();
}

std::optional<std::filesystem::path> find_vek() { return subagents::vek::locate_binary(); }

std::vector<std::string> vek_environment(char** environment, const std::filesystem::path& agent_folder) {
  std::vector<std::string> kept;
  for (char** entry = environment; entry && *entry; ++entry) {
    if (!dropped_variable(*entry)) kept.emplace_back(*entry);
  }
  kept.push_back("VEK_CODING_AGENT_DIR=" + agent_folder.string());
  return kept;
}

boost::asio::awaitable<void> run_vek(std::filesystem::path register_home, std::optional<Json> provider_entry,
                                     std::string key, std::uint16_t port, bool& all_passed) {
  const auto vek = find_vek();
  if (!vek || !provider_entry) {
    std::cout << "skip vek run: no vek installed\n" << std::flush;
    co_return;
  }
  const std::filesystem::path folder = register_home / "vek-engine";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  Json entry = std::move(*provider_entry);
  if (entry.is_object()) entry["baseUrl"] = "http://127.0.0.1:" + std::to_string(port) + "/v1beta";
  Json providers = Json::object();
  providers[std::string(kProviderId)] = std::move(entry);
  write_compact(folder / "models.json", Json{{"providers", std::move(providers)}});
  Json sign_in = Json::object();
  sign_in["key"] = key;
  sign_in["type"] = "api_key";
  write_compact(folder / "auth.json", Json{{std::string(kProviderId), std::move(sign_in)}});
  util::ChildRun child{.argv = {vek->string(), "-p", "--model", "zanvel-cloud/gemini-4-neon", std::string(kPrompt)},
                       .working_folder = register_home,
                       .whole_environment = vek_environment(environ, folder)};
  auto ran = co_await util::run_child(std::move(child), std::chrono::seconds(90));
  bool ok = false;
  if (ran && ran->code == 0) {
    ok = ascii_upper(util::utf8_lossy(ran->output)).find("OK") != std::string::npos;
  } else if (ran) {
    std::cerr << last_chars(util::utf8_lossy(ran->error_output), kErrorTail) << '\n' << std::flush;
  }
  selftest::report_check(all_passed, ok, "vek answers on zanvel-cloud/gemini-4-neon");
}

}  // namespace zanvel::cloud_coding::selftest_helpers
