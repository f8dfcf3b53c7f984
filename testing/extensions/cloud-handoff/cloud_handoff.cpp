// Stand-in of the cloud hand-off extension. cloud_handoff_start asks the host to start a
// hand-off run by this extension. A "turn" takes the account's gateway from the host, posts the
// turn there (plain HTTP on loopback only), reports the service's session as the turn's thread
// and unpacks the gzip tar of changed files into the job folder: regular files and folders only,
// no absolute or ".." names, nothing written through a link, modes & 0755.
#include <archive.h>
#include <archive_entry.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <openssl/evp.h>

#include "../../plugin_fixtures/fixture_support.h"

using fixture::Json;

namespace {

fixture::Host host;

std::string text_of(const Json& value, const char* key) {
  return value.is_object() && value.value(key, Json()).is_string() ? value[key].get<std::string>() : "";
}

// "http://127.0.0.1:<port>" and what follows it; none for anything else.
std::optional<int> loopback_port(const std::string& url) {
  const std::string prefix = "http://127.0.0.1:";
  if (url.rfind(prefix, 0) != 0) return std::nullopt;
  const int port = std::atoi(url.c_str() + prefix.size());
  return port > 0 && port < 65536 ? std::optional<int>(port) : std::nullopt;
}

bool wait_for(int fd, short events) {
  pollfd entry{fd, events, 0};
  return ::poll(&entry, 1, 10000) == 1;
}

std::optional<std::string> post(int port, const std::string& token, const std::string& body) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::optional<std::string> answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "POST /v1/handoff/turn HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
    std::size_t sent = 0;
    while (sent < request.size()) {
      const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    std::string received;
    char buffer[8192];
    while (sent == request.size() && wait_for(fd, POLLIN)) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
    const auto split = received.find("\r\n\r\n");
    if (received.rfind("HTTP/1.1 200", 0) == 0 && split != std::string::npos) answer = received.substr(split + 4);
  }
  ::close(fd);
  return answer;
}

std::string base64_decode(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  std::size_t length = static_cast<std::size_t>(n);
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --length;
  out.resize(length);
  return out;
}

// No absolute names, no "..", "./" parts skipped.
std::optional<std::filesystem::path> safe_name(const std::string& name) {
  std::filesystem::path relative;
  for (const auto& part : std::filesystem::path(name)) {
    if (part == "/" || part == "..") return std::nullopt;
    if (part == "." || part.empty()) continue;
    relative /= part;
  }
  if (name.empty() || name[0] == '/' || relative.empty()) return std::nullopt;
  return relative;
}

// True when no existing part of `path` below `root` is a link.
bool no_link_on_the_way(const std::filesystem::path& root, const std::filesystem::path& relative) {
  std::filesystem::path at = root;
  for (const auto& part : relative) {
    at /= part;
    std::error_code code;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(at, code))) return false;
  }
  return true;
}

bool unpack(const std::string& bytes, const std::filesystem::path& folder) {
  archive* reader = archive_read_new();
  archive_read_support_filter_gzip(reader);
  archive_read_support_format_tar(reader);
  bool ok = archive_read_open_memory(reader, bytes.data(), bytes.size()) == ARCHIVE_OK;
  archive_entry* entry = nullptr;
  while (ok && archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    const auto relative = safe_name(archive_entry_pathname(entry));
    const mode_t type = archive_entry_filetype(entry);
    if (!relative) {
      if (std::string(archive_entry_pathname(entry)) == "./") continue;
      ok = false;
      break;
    }
    if (!no_link_on_the_way(folder, *relative)) {
      ok = false;
      break;
    }
    const std::filesystem::path target = folder / *relative;
    const auto mode = static_cast<std::filesystem::perms>(archive_entry_perm(entry) & 0755);
    std::error_code code;
    if (type == AE_IFDIR) {
      std::filesystem::create_directories(target, code);
      continue;
    }
    if (type != AE_IFREG) {
      ok = false;
      break;
    }
    std::filesystem::create_directories(target.parent_path(), code);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while (archive_read_data_block(reader, &block, &size, &offset) == ARCHIVE_OK) {
      out.write(static_cast<const char*>(block), static_cast<std::streamsize>(size));
    }
    out.close();
    std::filesystem::permissions(target, mode, code);
    ok = out.good();
  }
  archive_read_free(reader);
  return ok;
}

Json start(const Json& arguments) {
  const Json answer = host.ask(Json{{"op", "handoff"},
                                    {"runner", "cloud-handoff"},
                                    {"goal", text_of(arguments, "goal")},
                                    {"folder", text_of(arguments, "folder")}});
  if (!answer.is_object() || answer.contains("error")) return answer;
  return Json{{"started", answer.value("started", Json(false)) == Json(true)}};
}

Json turn(const Json& request) {
  const Json account = host.ask(Json{{"op", "account"}});
  const auto port = loopback_port(text_of(account, "gateway"));
  if (!port) return Json{{"error", "The cloud gateway is not reachable from here."}};
  const Json body{{"arguments", request.value("arguments", Json::array())}};
  const auto reply = post(*port, text_of(account, "token"), body.dump());
  if (!reply) return Json{{"error", "The cloud hand-off service did not answer."}};
  const Json answer = Json::parse(*reply, nullptr, false);
  if (!answer.is_object()) return Json{{"error", "The cloud hand-off service answered something else."}};
  const std::string changes = text_of(answer, "changedTarGz");
  if (!changes.empty() && !unpack(base64_decode(changes), text_of(request, "folder"))) {
    return Json{{"error", "The changed files could not be unpacked."}};
  }
  Json result = answer.value("turn", Json::object());
  result["threadId"] = text_of(answer, "sessionId");
  return Json{{"turn", result}};
}

}  // namespace

FIXTURE_EXPORT void zanvel_plugin_host_v2(std::uint64_t context, fixture::HostCall call, fixture::HostFree free) {
  host.set(context, call, free);
}

FIXTURE_EXPORT char* zanvel_plugin(const char* text) {
  const Json request = fixture::parse(text);
  const std::string op = fixture::op_of(request);
  if (op == "describe") {
    const Json parameters{{"type", "object"},
                          {"properties", {{"goal", {{"type", "string"}}}, {"folder", {{"type", "string"}}}}},
                          {"required", {"goal", "folder"}}};
    return fixture::reply(Json{{"tools", Json::array({{{"name", "cloud_handoff_start"},
                                                       {"description", "Hand a coding job to a cloud session."},
                                                       {"parameters", parameters}}})},
                               {"uses", {"account", "tasks"}}});
  }
  if (op == "call") return fixture::reply(start(request.value("arguments", Json::object())));
  if (op == "turn") return fixture::reply(turn(request));
  return fixture::reply(Json::object());
}

FIXTURE_EXPORT void zanvel_plugin_free(char* reply) { std::free(reply); }
