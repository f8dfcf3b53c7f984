// Reading the end of a 50 MB coding-agent transcript, side by side with bare reads in alternating
// rounds in one process. Goals: a noise-only last 16 MiB read by read_transcript_tail at most 3x
// a bare read and line split of the same windows; a message-dense tail at most 1.5x a bare parse
// of every line of its first window; read_transcript_progress at most 1.5x a bare read and parse
// of every line of the last 64 KiB.
// Usage: transcript_read [ROUNDS] (default 15). Exits 1 when a goal is missed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/verdict.h"
#include "core/subagents/transcript_tail.h"
#include "core/subagents/zoo.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 50u << 20;
constexpr std::size_t kNoiseBytes = 16u << 20;

std::string message_line(int i) {
  nlohmann::json line{{"type", "message"},
                      {"message", {{"role", i % 2 ? "assistant" : "user"},
                                   {"content", nlohmann::json::array({{{"type", "text"},
                                                                       {"text", "Step " + std::to_string(i) +
                                                                                    ": checked the scroll view and "
                                                                                    "the frame timings again."}}})}}}};
  return line.dump() + "\n";
}

std::string noise_line(int i) {
  return nlohmann::json{{"type", "custom"}, {"data", std::string(180, 'n')}, {"i", i}}.dump() + "\n";
}

void write_file(const fs::path& path, bool noisy_tail) {
  std::ofstream out(path, std::ios::binary);
  std::size_t written = 0;
  for (int i = 0; written < kFileBytes; ++i) {
    const bool noise = noisy_tail && written >= kFileBytes - kNoiseBytes - (1u << 20);
    std::string line = noise ? noise_line(i) : message_line(i);
    out << line;
    written += line.size();
  }
}

std::string read_last(const fs::path& path, std::size_t bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const off_t size = ::lseek(fd, 0, SEEK_END);
  const off_t start = size > static_cast<off_t>(bytes) ? size - static_cast<off_t>(bytes) : 0;
  std::string text(static_cast<std::size_t>(size - start), '\0');
  ssize_t got = ::pread(fd, text.data(), text.size(), start);
  ::close(fd);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

std::size_t split_lines(const std::string& text) {
  std::size_t lines = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) ++lines;
    pos = end + 1;
  }
  return lines;
}

std::size_t parse_lines(const std::string& text) {
  std::size_t parsed = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    auto value = nlohmann::json::parse(std::string_view(text).substr(pos, end - pos), nullptr, false);
    if (!value.is_discarded()) ++parsed;
    pos = end + 1;
  }
  return parsed;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const fs::path folder = fs::temp_directory_path() / ("zanvel-transcript-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path noisy = folder / "noisy.jsonl";
  const fs::path dense = folder / "dense.jsonl";
  write_file(noisy, true);
  write_file(dense, false);
  volatile std::size_t sink = 0;

  zanvel::bench::Verdicts verdicts;
  auto noise_times = zanvel::bench::alternating_rounds(rounds, {
      [&] { sink = sink + zanvel::subagents::read_transcript_tail(noisy.string(), 8).size(); },
      [&] {
        for (std::size_t window : {262'144u, 1'048'576u, 4'194'304u, 16'777'216u}) sink = sink + split_lines(read_last(noisy, window));
      },
  });
  verdicts.at_most("noise-only tail vs bare windows", zanvel::bench::paired_ratio(noise_times[0], noise_times[1]), 3.0);

  auto dense_times = zanvel::bench::alternating_rounds(rounds, {
      [&] { sink = sink + zanvel::subagents::read_transcript_tail(dense.string(), 8).size(); },
      [&] { sink = sink + parse_lines(read_last(dense, 262'144)); },
  });
  verdicts.at_most("message-dense tail vs bare parse", zanvel::bench::paired_ratio(dense_times[0], dense_times[1]), 1.5);

  auto progress_times = zanvel::bench::alternating_rounds(rounds, {
      [&] { sink = sink + zanvel::subagents::zoo::read_transcript_progress(dense.string()).output.size(); },
      [&] { sink = sink + parse_lines(read_last(dense, 65'536)); },
  });
  verdicts.at_most("transcript progress vs bare 64 KiB parse",
                   zanvel::bench::paired_ratio(progress_times[0], progress_times[1]), 1.5);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return verdicts.exit_code();
}
