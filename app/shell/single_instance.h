// One running instance per user: the first start owns a Unix socket (owner only) in
// $XDG_RUNTIME_DIR, or in "~/.zanvel-run" when that is unset; a later start connects, hands over
// its argument list and working folder, and learns it should exit. The owner's handler runs on
// the main loop. Safe to call from any thread; the listening thread is the object's own.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/error.h"
#include "core/util/unique_fd.h"

namespace zanvel::shell {

struct SecondStart {
  std::vector<std::string> args;
  std::filesystem::path working_dir;
};

using SecondStartHandler = std::function<void(SecondStart)>;

// The socket path for `name` ("zanvel"): "<runtime dir>/<name>.sock".
std::filesystem::path instance_socket_path(std::string_view name);

class SingleInstance {
 public:
  enum class Outcome {
    Primary,     // this process is the instance; `handle` keeps the socket
    HandedOver,  // a running instance took the arguments; exit now
  };

  struct Claim {
    Outcome outcome;
    std::unique_ptr<SingleInstance> handle;  // Primary only
  };

  // Claims `socket_path`, or hands `start` over to its owner. `on_second_start` is posted to the
  // main loop for each later start.
  static std::expected<Claim, ShellError> claim(const std::filesystem::path& socket_path,
                                                const SecondStart& start,
                                                SecondStartHandler on_second_start);
  ~SingleInstance();

 private:
  SingleInstance(std::filesystem::path path, util::UniqueFd listener, util::UniqueFd lock,
                 SecondStartHandler handler);
  void accept_loop();

  std::filesystem::path path_;
  util::UniqueFd listener_;
  util::UniqueFd lock_;
  util::UniqueFd wake_read_;
  util::UniqueFd wake_write_;
  SecondStartHandler handler_;
  std::thread thread_;
};

// The arguments of `args` that are deep links of `scheme` ("zanvel" matches "zanvel:..."),
// in order.
std::vector<std::string> deep_links_in(const std::vector<std::string>& args, std::string_view scheme);

}  // namespace zanvel::shell
