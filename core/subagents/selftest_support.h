// What the sub-agent self-tests share: the suite's registry and doubles, failure lines and
// readable dumps. For the self-tests only.
#pragma once

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/subagents/registry.h"
#include "core/subagents/selftest_mock.h"

namespace zanvel::subagents::selftest {

inline constexpr std::string_view kTask = "Fix the slow chat scroll";

struct Suite {
  std::filesystem::path root;
  std::string project;
  std::string picked;
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<Subagents> registry;
  std::shared_ptr<selftest_mock::MockState> mock;
  std::shared_ptr<std::vector<bool>> summary_log;
  std::shared_ptr<std::mutex> summary_log_mutex;
  std::shared_ptr<selftest_mock::RecordingObserver> observer;
  std::shared_ptr<std::atomic<bool>> consent;
};

// Writes "subagents: <line>" on standard error; false.
inline bool fail(std::string_view line) {
  std::cerr << "subagents: " << line << '\n' << std::flush;
  return false;
}

std::string dump(const std::vector<Job>& jobs);
std::string dump(const std::optional<HeadSnapshot>& head);
std::string dump(const std::vector<std::string>& texts);

boost::asio::awaitable<bool> first_group(Suite& suite);
boost::asio::awaitable<std::optional<std::string>> start_group(Suite& suite);
boost::asio::awaitable<bool> answer_group(Suite& suite, const std::string& job_id);
boost::asio::awaitable<bool> extra_checks(Suite& suite, const std::string& job_id);

}  // namespace zanvel::subagents::selftest
