// Test support: a scratch folder removed when dropped, whole-file and log reads, an environment
// variable or the current folder changed for one scope, and a runner for checks that need a
// fresh process. For tests only; not thread-safe (the environment and the current folder are
// process-wide).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

#include "core/util/read_file.h"
#include "core/util/scratch_folder.h"

namespace zanvel::util::testing {

// A fresh canonical folder under the system's temporary folder, filled by the test and removed
// with everything in it when dropped.
class ScratchDir {
 public:
  ScratchDir() : folder_(make()) {}

  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return folder_ / child; }

  // Writes `content` to the relative path, creating its folders; gives the full path.
  std::filesystem::path write(std::string_view relative, std::string_view content) const {
    const std::filesystem::path path = folder_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path folder(std::string_view relative) const {
    const std::filesystem::path path = folder_ / relative;
    std::filesystem::create_directories(path);
    return path;
  }

  void link(std::string_view relative, const std::filesystem::path& target) const {
    std::filesystem::create_symlink(target, folder_ / relative);
  }

 private:
  static ScratchFolder make() {
    auto folder = ScratchFolder::create_temporary("zanvel-test-");
    if (!folder) throw std::runtime_error("no scratch folder: " + folder.error().message);
    return std::move(*folder);
  }

  ScratchFolder folder_;
};

// The whole file, or "" when it cannot be read.
inline std::string file_text(const std::filesystem::path& path) {
  return read_file_if_present(path).value_or(std::nullopt).value_or("");
}

// The names of the entries of `folder` that start with `prefix`; empty when it cannot be listed.
inline std::set<std::string> names_in(const std::filesystem::path& folder, std::string_view prefix = "") {
  std::set<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.starts_with(prefix)) names.insert(std::move(name));
  }
  return names;
}

// What this process has logged so far: the log file of the scratch ZANVEL_HOME.
inline std::string log_text() {
  const char* home = std::getenv("ZANVEL_HOME");
  return home ? file_text(std::filesystem::path(home) / "zanvel.log") : std::string();
}

class ScopedEnv {
 public:
  // `value` none unsets the variable for the scope.
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Runs the scope in another current folder and returns to the old one afterwards.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& folder)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;
  ~ScopedCurrentDir() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }

 private:
  std::filesystem::path old_;
};

// Runs `body` in a newly started copy of the test program, so that process-wide state (the log)
// starts empty. `body` reports its failures on standard error and returns whether it passed;
// standard error must also match `stderr_pattern`.
inline void expect_in_fresh_process(const std::function<bool()>& body,
                                    const std::string& stderr_pattern = "") {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(body() ? 0 : 1), ::testing::ExitedWithCode(0), stderr_pattern);
}

// For bodies of expect_in_fresh_process: compares and reports a difference on standard error.
inline bool same_text(const std::string& actual, const std::string& expected, const char* what) {
  if (actual == expected) return true;
  std::cerr << what << ": got [" << actual << "] want [" << expected << "]\n";
  return false;
}

}  // namespace zanvel::util::testing
