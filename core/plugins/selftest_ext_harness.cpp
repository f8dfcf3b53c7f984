#include "core/plugins/selftest_ext_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <zlib.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/plugins/selftest_index.h"
#include "core/plugins/store_index.h"
#include "core/settings/settings_store.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"

namespace zanvel::plugins::selftest {
namespace {

using Json = nlohmann::json;

bool holds_extensions(const std::filesystem::path& folder) {
  std::error_code code;
  return std::filesystem::is_directory(folder / "extensions", code);
}

std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string library_name(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name + ".so";
}

std::optional<std::filesystem::path> built_library(const std::filesystem::path& repo,
                                                   const settings::SettingsStore& settings, const std::string& name) {
  std::vector<std::filesystem::path> folders;
  if (auto setting = settings.get_string("extensionsDir"); setting && !setting->empty()) folders.emplace_back(*setting);
  if (auto env = non_empty_env("ZANVEL_EXTENSIONS_DIR")) folders.emplace_back(*env);
  folders.push_back(repo / "target" / "release");
  folders.push_back(repo / "target" / "debug");
  for (const auto& folder : folders) {
    std::error_code code;
    const auto path = folder / library_name(name);
    if (std::filesystem::is_regular_file(path, code)) return path;
  }
  return std::nullopt;
}

bool wait_for(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 10000) == 1;
}

// The next peer within 10 s, or an invalid descriptor.
util::UniqueFd accept_one(const Listener& listener) {
  if (!wait_for(listener.fd.get())) return util::UniqueFd();
  return util::UniqueFd(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

std::string receive_once(const util::UniqueFd& peer, std::size_t limit) {
  std::string bytes(limit, '\0');
  if (!wait_for(peer.get())) return {};
  const ssize_t n = ::recv(peer.get(), bytes.data(), bytes.size(), 0);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

void send_all(const util::UniqueFd& peer, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(peer.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::string json_reply(const std::string& body) {
  return fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                     body.size(), body);
}

void put_octal(char* field, std::size_t width, std::uint64_t value) {
  const std::string digits = fmt::format("{:0{}o}", value, width - 1);
  std::memcpy(field, digits.data(), width - 1);
  field[width - 1] = '\0';
}

void put_le32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

std::optional<std::filesystem::path> find_extensions_repo(const settings::SettingsStore& settings,
                                                          const std::vector<std::string>& args) {
  if (auto setting = settings.get_string("extensionsRepo"); setting && !setting->empty()) return *setting;
  if (auto env = non_empty_env("ZANVEL_EXTENSIONS_REPO")) return *env;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--repo") return args[i + 1];
  }
  for (const char* candidate : {"../zanvel-extensions", "../../zanvel-extensions", "../zanvel-ext"}) {
    if (holds_extensions(candidate)) return std::filesystem::path(candidate);
  }
  return std::nullopt;
}

std::expected<Json, std::string> load_repo_listing(const std::filesystem::path& repo,
                                                   const settings::SettingsStore& settings, const std::string& name) {
  const auto manifest_path = repo / "extensions" / name / "extension.json";
  auto library = built_library(repo, settings, name);
  if (!library) {
    return std::unexpected(fmt::format("no built library {} for {}; build the stand-ins with `cmake --build build`",
                                       library_name(name), name));
  }
  auto text = util::read_whole_file(manifest_path);
  if (!text) return std::unexpected(fmt::format("{}: {}", manifest_path.string(), text.error().message));
  auto manifest = json::parse_sorted(*text);
  if (!manifest) return std::unexpected(fmt::format("{}: {}", manifest_path.string(), manifest.error().to_string()));
  if (!manifest->is_object()) return std::unexpected(fmt::format("{}: manifest must be a JSON object", manifest_path.string()));
  auto bytes = util::read_whole_file(*library);
  if (!bytes) return std::unexpected(fmt::format("{}: {}", library->string(), bytes.error().message));
  const std::string url = file_url(*library);
  const std::string digest = util::sha256_hex(*bytes);
  (*manifest)["url"] = url;
  (*manifest)["sha256"] = digest;
  (*manifest)["downloads"] = {{std::string(platform_key(running_platform())), {{"url", url}, {"sha256", digest}}}};
  return std::move(*manifest);
}

boost::asio::awaitable<std::expected<std::shared_ptr<PluginManager>, std::string>> install_from_local_store(
    std::filesystem::path home, Json listing, std::shared_ptr<HostServices> host) {
  using Result = std::expected<std::shared_ptr<PluginManager>, std::string>;
  const std::string id = listing.value("id", "");
  const auto folder = home / ("ext-index-" + id);
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) co_return Result(std::unexpected(fmt::format("{}: {}", folder.string(), code.message())));
  auto signer = IndexSigner::create();
  if (!signer) co_return Result(std::unexpected(signer.error()));
  if (!signer->write(folder / "index.json", {listing})) co_return Result(std::unexpected("could not write the local index"));
  auto settings = store_settings(home, file_url(folder / "index.json"));
  if (!settings) co_return Result(std::unexpected(settings.error()));
  PluginManager::Options options;
  options.data_folder = home;
  options.settings = std::move(*settings);
  options.host_services = std::move(host);
  options.release_key = store::index_public_key(signer->key_hex(), "");
  auto executor = co_await boost::asio::this_coro::executor;
  auto manager = std::make_shared<PluginManager>(std::move(options), executor);
  manager->load_installed();
  manager->sync_loaded();
  if (auto refreshed = co_await manager->refresh_store(); !refreshed) {
    co_return Result(std::unexpected(refreshed.error().to_string()));
  }
  if (auto installed = co_await manager->install(id); !installed) {
    co_return Result(std::unexpected(installed.error().to_string()));
  }
  const auto problems = manager->problems();
  if (const auto found = problems.find(id); found != problems.end()) {
    co_return Result(std::unexpected(fmt::format("load problem for '{}': {}", id, found->second)));
  }
  co_return Result(std::move(manager));
}

boost::asio::awaitable<std::optional<Json>> call_tool_blocking(std::shared_ptr<PluginManager> manager, std::string tool,
                                                               Json arguments) {
  auto reply = co_await manager->call_extension_async(std::move(tool), std::move(arguments));
  co_return reply;
}

std::optional<Listener> bind_loopback_listener() {
  util::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 4) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::nullopt;
  }
  return Listener{std::move(fd), ntohs(address.sin_port)};
}

std::string gzip_stored_block(const std::string& bytes) {
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  out += '\x01';
  const auto length = static_cast<std::uint16_t>(bytes.size());
  out += static_cast<char>(length & 0xff);
  out += static_cast<char>(length >> 8);
  out += static_cast<char>(~length & 0xff);
  out += static_cast<char>((~length >> 8) & 0xff);
  out += bytes;
  put_le32(out, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()))));
  put_le32(out, static_cast<std::uint32_t>(bytes.size()));
  return out;
}

std::string one_file_archive(const std::string& name, const std::string& content) {
  std::string header(512, '\0');
  std::memcpy(header.data(), name.data(), std::min<std::size_t>(name.size(), 99));
  put_octal(&header[100], 8, 0644);
  put_octal(&header[108], 8, 0);
  put_octal(&header[116], 8, 0);
  put_octal(&header[124], 12, content.size());
  put_octal(&header[136], 12, 0);
  header[156] = '0';
  std::memcpy(&header[257], "ustar\0" "00", 8);
  std::memset(&header[148], ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  const std::string checksum = fmt::format("{:06o}", sum);
  std::memcpy(&header[148], checksum.data(), 6);
  header[154] = '\0';
  header[155] = ' ';
  std::string tar = header + content;
  tar.resize((tar.size() + 511) / 512 * 512, '\0');
  tar.append(1024, '\0');
  return tar;
}

void serve_models(Listener listener) {
  for (int served = 0; served < 3; ++served) {
    util::UniqueFd peer = accept_one(listener);
    if (!peer.valid()) return;
    const std::string request = receive_once(peer, 4096);
    const bool list = request.find("/v1/models") != std::string::npos;
    send_all(peer, json_reply(list ? R"({"data":[{"id":"selftest-local"}]})"
                                   : R"({"choices":[{"message":{"content":"ready","role":"assistant"}}]})"));
  }
}

void serve_handoff(Listener listener, std::string changed_tar_gz) {
  util::UniqueFd peer = accept_one(listener);
  if (!peer.valid()) return;
  receive_once(peer, 8192);
  const Json body{{"changedTarGz", std::move(changed_tar_gz)},
                  {"sessionId", "selftest-session"},
                  {"turn", {{"reply", "Added b.txt"}, {"status", "completed"}}}};
  send_all(peer, json_reply(json::write_compact(body)));
}

}  // namespace zanvel::plugins::selftest
