// The replaceable services of the job registry: the companion app's process runner, the
// summarizer, the consent prompt, the turn runner, the observer of job changes and the screenshot
// source. Implementations are shared between threads and may be called from several tasks at
// once; the registry never calls one while it holds its lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/agent_bridge/types.h"

namespace zanvel::subagents {

using Json = nlohmann::json;
using DeskEnv = std::map<std::string, std::string>;

// One companion command's result; code -1 when the program did not finish.
struct DeskOutput {
  std::string standard_output;
  std::string standard_error;
  int code = -1;
  bool success = false;
};

class DeskRunner {
 public:
  virtual ~DeskRunner() = default;
  virtual std::string describe() const = 0;
  // Runs the program to its end, or to the timeout.
  virtual boost::asio::awaitable<DeskOutput> output(std::string program, std::vector<std::string> args,
                                                    DeskEnv env, std::chrono::nanoseconds timeout) = 0;
  // Starts the program without waiting for it; true when it started.
  virtual bool spawn(const std::string& program, const std::vector<std::string>& args, const DeskEnv& env) = 0;
};

// How to reach the companion app: its command line, its window, their environment.
struct ZanvelAgents {
  std::vector<std::string> command;
  std::vector<std::string> launch;
  DeskEnv env;
  std::shared_ptr<DeskRunner> runner;
  std::chrono::nanoseconds ready_poll = std::chrono::milliseconds(500);
  std::size_t ready_attempts = 180;
};

class Summarizer {
 public:
  virtual ~Summarizer() = default;
  virtual std::string describe() const = 0;
  virtual boost::asio::awaitable<std::optional<std::string>> summarize(std::string prompt) = 0;
};

class Consent {
 public:
  virtual ~Consent() = default;
  virtual std::string describe() const = 0;
  virtual boost::asio::awaitable<bool> ask(std::string title, std::string detail) = 0;
};

// Runs one turn of a job outside the companion app. Called on a blocking worker thread.
class TurnRunner {
 public:
  virtual ~TurnRunner() = default;
  virtual std::string describe() const = 0;
  virtual Json run(const std::string& runner, const std::vector<std::string>& args, const std::string& folder) = 0;
};

class Observer {
 public:
  virtual ~Observer() = default;
  virtual std::string describe() const = 0;
  virtual void heads_changed(std::vector<agent_bridge::HeadSnapshot> heads,
                             std::vector<agent_bridge::RunningAgentJob> running) = 0;
  virtual void notice(std::string text) = 0;
};

class ScreenshotPort {
 public:
  virtual ~ScreenshotPort() = default;
  virtual std::string describe() const = 0;
  // JPEG (or PNG) bytes, or why there is no picture.
  virtual boost::asio::awaitable<std::expected<std::string, std::string>> capture() = 0;
};

}  // namespace zanvel::subagents
