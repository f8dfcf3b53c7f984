// Measures building an issue report's body (log tail read, redacted, cut; the body around it)
// from a 1 GiB log beside a 32 KiB one with the same last lines: only the last 32 KiB are read,
// so the size of the log must not matter.
// Goal: the 1 GiB log's body at most 2x the 32 KiB log's. The big log is sparse up to its last
// 64 KiB, so it takes no disk space; both are removed afterwards. Exits 1 when the goal is missed.
#include "bench/verdict.h"
#include "core/issue/log_tail.h"
#include "core/issue/report.h"
#include "core/util/scratch_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kBigLog = std::uintmax_t{1} << 30;

// 64 KiB of log lines with a token, a key in a URL and an address now and then.
std::string log_lines() {
  std::string text;
  for (int i = 0; text.size() < 65536; ++i) {
    text += fmt::format("12:00:{:02}.{:03} request {} ", i / 1000 % 60, i % 1000, i);
    if (i % 7 == 0) text += "Authorization: Bearer opaque.sig.value ";
    if (i % 11 == 0) text += "GET https://x.example/v1?key=AIzaDummyValue&alt=sse ";
    if (i % 13 == 0) text += "from uma@example.org ";
    text += "done\n";
  }
  return text;
}

bool write_logs(const fs::path& small, const fs::path& big) {
  const std::string lines = log_lines();
  std::ofstream(small, std::ios::binary) << lines.substr(lines.size() - zanvel::issue::kLogWindowBytes);
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool sized = ::ftruncate(fd, static_cast<off_t>(kBigLog - lines.size())) == 0;
  const bool written = ::pwrite(fd, lines.data(), lines.size(), static_cast<off_t>(kBigLog - lines.size())) ==
                       static_cast<ssize_t>(lines.size());
  ::close(fd);
  return sized && written;
}

std::string body_from(const fs::path& log) {
  return zanvel::issue::issue_body("Audio cut out on wake", "0.1.7", "linux (x86_64)", zanvel::issue::log_tail(log));
}

}  // namespace

int main() {
  auto scratch = zanvel::util::ScratchFolder::create_temporary("zanvel-issue-body-");
  if (!scratch) {
    fmt::print(stderr, "issue_body: no scratch folder\n");
    return 2;
  }
  const fs::path small = scratch->path() / "small.log";
  const fs::path big = scratch->path() / "big.log";
  if (!write_logs(small, big)) {
    fmt::print(stderr, "issue_body: could not write the logs\n");
    return 2;
  }
  if (body_from(small) != body_from(big)) {
    fmt::print(stderr, "issue_body: the two logs gave different bodies\n");
    return 2;
  }
  std::size_t sink = 0;
  const auto times = zanvel::bench::alternating_rounds(
      41, {[&] { sink += body_from(big).size(); }, [&] { sink += body_from(small).size(); }});
  fmt::print("body from 1 GiB log: {:.3f} ms, from 32 KiB log: {:.3f} ms ({} bytes built)\n",
             zanvel::bench::median(times[0]), zanvel::bench::median(times[1]), sink);
  zanvel::bench::Verdicts verdicts;
  verdicts.at_most("issue body, 1 GiB log / 32 KiB log", zanvel::bench::paired_ratio(times[0], times[1]), 2.0);
  return verdicts.exit_code();
}
