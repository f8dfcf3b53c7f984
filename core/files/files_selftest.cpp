#include "core/files/files_selftest.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/file_search.h"
#include "core/files/file_tools.h"

namespace zanvel::files {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct FixtureFile {
  const char* path;
  const char* content;
};

constexpr FixtureFile kFixture[] = {
    {"README.md", "# Demo\nAlpha line\n"},
    {"docs/guide.md", "Beta needle\n"},
    {"docs/.git/config", "needle\n"},
    {".env", "SECRET=needle\n"},
};

bool write_fixture(const fs::path& root) {
  for (const FixtureFile& file : kFixture) {
    const fs::path path = root / file.path;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return false;
    std::ofstream out(path, std::ios::binary);
    out << file.content;
    if (!out.flush()) return false;
  }
  return true;
}

std::vector<std::string> strings_of(const json& answer, const char* key) {
  std::vector<std::string> out;
  if (!answer.is_object() || !answer.contains(key) || !answer[key].is_array()) return out;
  for (const auto& item : answer[key]) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

std::string bracketed(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += json(items[i]).dump(-1, ' ', false, json::error_handler_t::replace);
  }
  return out + "]";
}

bool listed_ok(const std::vector<std::string>& entries) {
  bool readme = false;
  bool guide = false;
  for (const auto& entry : entries) {
    if (entry.find(".git/") != std::string::npos) return false;
    readme = readme || entry == "README.md";
    guide = guide || entry == "docs/guide.md";
  }
  return readme && guide;
}

bool read_ok(const json& answer) {
  if (!answer.is_object() || !answer.contains("text") || !answer["text"].is_string()) return false;
  const std::string text = answer["text"].get<std::string>();
  return text.size() > 9 && text.starts_with("Alpha line");
}

bool all_refused(const fs::path& profile, const fs::path& root) {
  const fs::path outside = profile.has_parent_path() && profile.parent_path() != profile
                               ? profile.parent_path() / "zanvel-outside-test"
                               : fs::path("/etc/hosts");
  const std::vector<std::string> targets = {"~/.ssh/id_ed25519",      outside.string(),
                                            (root / ".env").string(), "~/Library/Keychains",
                                            "~/AppData/Local",        "~/.local/share/keyrings"};
  for (const auto& target : targets) {
    const json answer = read_text_file(target, 1);
    if (!answer.is_object() || !answer.contains("error")) return false;
  }
  return true;
}

}  // namespace

bool run_files_selftest() {
  const auto profile = home_folder();
  if (!profile) {
    std::fputs("files: could not resolve user home directory\n", stdout);
    return false;
  }
  const fs::path root = *profile / fmt::format(".zanvel-files-selftest-{}", getpid());
  std::error_code ignored;
  if (!write_fixture(root)) {
    fs::remove_all(root, ignored);
    return false;
  }
  const std::vector<std::string> entries = strings_of(list_folder(root.string()), "entries");
  const bool listed = listed_ok(entries);
  const bool read = read_ok(read_text_file((root / "README.md").string(), 2));
  const std::vector<std::string> matches =
      strings_of(search_files(root.string(), "NEEDLE"), "matches");
  const bool searched = matches == std::vector<std::string>{"docs/guide.md:1:Beta needle"};
  const bool refused = all_refused(*profile, root);
  std::fputs(fmt::format("files: listed {} {} read {} search {} {} refused {}\n", listed,
                         bracketed(entries), read, searched, bracketed(matches), refused)
                 .c_str(),
             stdout);
  std::fflush(stdout);
  fs::remove_all(root, ignored);
  return listed && read && searched && refused;
}

boost::asio::awaitable<bool> selftest_entry(selftest::SelftestContext) {
  co_return run_files_selftest();
}

}  // namespace zanvel::files
