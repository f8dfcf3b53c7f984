// Test support for the model packs: a loopback release host that serves assets from a table and
// counts requests, a tiny tar.bz2 writer, and packs made from given bytes. For tests only.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/net/http_server.h"
#include "core/net/replies.h"
#include "core/net/test_loop.h"
#include "core/speech/model_packs.h"

namespace zanvel::speech::testing {

inline std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// A pack whose asset is exactly `bytes`.
inline SpeechModelPack pack_for(std::string folder, std::string file, std::string_view bytes) {
  return SpeechModelPack{std::move(folder), "tag", std::move(file), sha256_hex(bytes), bytes.size()};
}

// One tar entry: a file with content, a folder, or an entry of another kind (AE_IFLNK with a
// link target, AE_IFCHR...); `hard_link` makes a hard link to that name.
struct TarEntry {
  std::string name;
  std::string content;
  unsigned type = AE_IFREG;
  std::string link_target;
  bool hard_link = false;
};

inline TarEntry tar_file(std::string name, std::string content) { return {std::move(name), std::move(content), AE_IFREG, "", false}; }
inline TarEntry tar_folder(std::string name) { return {std::move(name), "", AE_IFDIR, "", false}; }
inline TarEntry tar_special(std::string name, unsigned type, std::string target = "") {
  return {std::move(name), "", type, std::move(target), false};
}
inline TarEntry tar_hard_link(std::string name, std::string target) { return {std::move(name), "", AE_IFREG, std::move(target), true}; }

inline std::string tar_bz2(const std::vector<TarEntry>& entries) {
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive* out = archive_write_new();
  archive_write_add_filter_bzip2(out);
  archive_write_set_format_pax_restricted(out);
  if (archive_write_open_memory(out, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    throw std::runtime_error("cannot open the archive writer");
  }
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_filetype(entry, item.type);
    archive_entry_set_perm(entry, item.type == AE_IFDIR ? 0755 : 0644);
    archive_entry_set_mtime(entry, 1'700'000'000, 0);
    if (item.hard_link) archive_entry_set_hardlink(entry, item.link_target.c_str());
    if (item.type == AE_IFLNK) archive_entry_set_symlink(entry, item.link_target.c_str());
    if (item.type == AE_IFREG && !item.hard_link) archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
    archive_write_header(out, entry);
    if (!item.content.empty()) archive_write_data(out, item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(out);
  archive_write_free(out);
  return std::string(buffer.data(), used);
}

// Serves "/tag/<file>" from its table, 404 for the rest; `before_reply` runs first.
class ReleaseHost {
 public:
  ReleaseHost() {
    auto started = net::HttpServer::start(loop_.executor(), [this](const net::Request& request,
                                                                   net::ResponseWriter& writer) {
      return answer(request, writer);
    });
    if (!started) throw std::runtime_error("no loopback server");
    server_ = std::move(*started);
  }
  ~ReleaseHost() {
    server_.reset();
    loop_.halt();
  }

  void serve(const std::string& file, std::string bytes) {
    std::lock_guard lock(mutex_);
    assets_["/tag/" + file] = std::move(bytes);
  }
  void before_reply(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }
  int requests() const { return requests_; }
  PackSource source() const { return PackSource{.base_url = server_->base_url() + "/"}; }

 private:
  boost::asio::awaitable<void> answer(const net::Request& request, net::ResponseWriter& writer) {
    ++requests_;
    net::Response reply;
    {
      std::lock_guard lock(mutex_);
      if (hook_) hook_();
      auto found = assets_.find(request.path);
      reply = found == assets_.end() ? net::text_response(404, "not found") : net::text_response(200, found->second);
    }
    co_await writer.send(std::move(reply));
  }

  net::testing::TestLoop loop_;
  std::unique_ptr<net::HttpServer> server_;
  std::mutex mutex_;
  std::map<std::string, std::string> assets_;
  std::function<void()> hook_;
  std::atomic<int> requests_{0};
};

}  // namespace zanvel::speech::testing
