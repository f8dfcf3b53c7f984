// Measures the two heavy steps of an update on a 100 MB release over loopback: download_artifact
// against its bare floor (the HTTP client reading the URL into a flushed file, one SHA-256 of the
// bytes and one Ed25519 verify of the file), and install_linux_release against `tar -xzf` of the
// same archive followed by `sync` of the program, both into the same scratch folder.
// Goals: the download at most 1.25x its floor, the install at most 2x tar and sync.
// Usage: update_install [MEGABYTES] (default 100) [ROUNDS] (default 5). Exits 1 when a goal is
// missed.
#include "bench/verdict.h"
#include "core/http/client.h"
#include "core/release/signature.h"
#include "core/runtime/runtime.h"
#include "core/updater/archive_fixture.h"
#include "core/updater/check.h"
#include "core/updater/download.h"
#include "core/updater/linux_install.h"
#include "core/updater/selftest_mock.h"
#include "core/util/read_file.h"
#include "core/util/scratch_folder.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace updater = zanvel::updater;
namespace asio = boost::asio;

std::string release_root() {
  return "zanvel-0.2.0-linux-" + std::string(updater::arch_word(updater::build_arch()));
}

// Bytes that gzip cannot shrink, so that the archive is as large as its program.
std::string random_bytes(std::size_t size) {
  std::mt19937_64 random(7);
  std::string bytes(size, '\0');
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + at, &word, 8);
  }
  return bytes;
}

int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void clear(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// The floor: the bytes into a flushed file with one SHA-256 while they come, then one verify.
asio::awaitable<void> bare_download(const zanvel::http::Client& client, std::string url, fs::path file,
                                    std::string expected_sha, std::string key, std::string signature) {
  zanvel::http::Request request;
  request.url = std::move(url);
  auto response = co_await client.stream(std::move(request));
  if (!response) throw std::runtime_error(response.error().message);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("open failed");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr);
  for (;;) {
    auto chunk = co_await response->next_bytes();
    if (!chunk) throw std::runtime_error(chunk.error().message);
    if (!*chunk) break;
    if (::write(fd, (*chunk)->data(), (*chunk)->size()) != static_cast<ssize_t>((*chunk)->size())) {
      throw std::runtime_error("write failed");
    }
    EVP_DigestUpdate(md.get(), (*chunk)->data(), (*chunk)->size());
  }
  ::fsync(fd);
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(md.get(), digest, &length);
  std::string hex;
  for (unsigned i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  if (hex != expected_sha) throw std::runtime_error("digest differs");
  auto bytes = zanvel::util::read_whole_file(file);
  if (!bytes || !zanvel::release::verify_ed25519(key, *bytes, signature)) throw std::runtime_error("verify failed");
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  auto runtime = std::move(*zanvel::runtime::Runtime::create({.workers = 2, .blocking_threads = 1}));
  auto scratch = zanvel::util::ScratchFolder::create_temporary("zanvel-bench-update.");
  if (!scratch) {
    fmt::print(stderr, "no scratch folder: {}\n", scratch.error().message);
    return 2;
  }
  const fs::path root = scratch->path();

  fmt::print("building a {} MB release archive\n", megabytes);
  auto archive = updater::build_linux_archive(release_root(), random_bytes(megabytes * 1024 * 1024));
  auto key = updater::throwaway_key_pair();
  if (!archive || !key) return 2;
  updater::selftest_mock::ReleaseInput input{updater::TargetOs::linux, updater::build_arch(), "0.2.0", 900, *archive,
                                             &*key, &*key, {}};
  auto server = updater::selftest_mock::start_release_server(runtime->executor(), input);
  auto config = updater::UpdaterConfig::make(server->base_url().buffer(), updater::TargetOs::linux,
                                             updater::build_arch(), key->public_key());
  auto client = updater::UpdaterClient::make(std::move(*config), runtime->executor());
  auto candidate = runtime->block_on(updater::latest_release(*client, updater::RunningBuild::current()));
  if (!candidate) {
    fmt::print(stderr, "no release: {}\n", candidate.error().message());
    return 2;
  }
  const std::string signature = key->sign(*archive);
  const zanvel::http::Client bare_client(runtime->executor());

  const fs::path stage = root / "stage";
  auto downloads = zanvel::bench::alternating_rounds(
      rounds,
      {[&] {
         clear(stage);
         auto downloaded = runtime->block_on(updater::download_artifact(*client, *candidate, stage, {}));
         if (!downloaded) throw std::runtime_error(downloaded.error().message());
       },
       [&] {
         fs::create_directories(root / "bare");
         runtime->block_on(bare_download(bare_client, std::string(candidate->url.buffer()), root / "bare/file",
                                         candidate->sha256, key->public_key(), signature));
       }});

  updater::StagedRelease staged{*candidate, stage / candidate->filename};
  runtime->block_on(updater::download_artifact(*client, *candidate, stage, {}));
  const fs::path user = root / "user";
  const updater::LinuxInstallPaths paths{user / ".local/bin", user / ".local/share", user / ".config",
                                         user / ".local/state", updater::StartAtLogin::On};
  auto installs = zanvel::bench::alternating_rounds(
      rounds, {[&] {
                 clear(user);
                 auto bytes = zanvel::util::read_whole_file(staged.path);
                 if (!bytes) throw std::runtime_error(bytes.error().message);
                 auto report = updater::install_linux_release(staged, *bytes, paths);
                 if (!report) throw std::runtime_error(report.error().message());
               },
               [&] {
                 clear(user);
                 fs::create_directories(user / "tar");
                 const std::string folder = (user / "tar").string();
                 if (run({"tar", "-xzf", staged.path.string(), "-C", folder}) != 0 ||
                     run({"sync", folder + "/" + release_root() + "/bin/zanvel"}) != 0) {
                   throw std::runtime_error("tar or sync failed");
                 }
               }});

  zanvel::bench::Verdicts verdicts;
  verdicts.at_most("download_artifact / bare download floor", zanvel::bench::paired_ratio(downloads[0], downloads[1]),
                   1.25);
  verdicts.at_most("install_linux_release / tar -xzf + sync", zanvel::bench::paired_ratio(installs[0], installs[1]),
                   2.0);
  fmt::print("download {:.0f} ms (floor {:.0f} ms), install {:.0f} ms (tar {:.0f} ms)\n",
             zanvel::bench::median(downloads[0]), zanvel::bench::median(downloads[1]),
             zanvel::bench::median(installs[0]), zanvel::bench::median(installs[1]));
  return verdicts.exit_code();
}
