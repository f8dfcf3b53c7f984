// Opens links that pages hand out in the user's programs, through the system opener (xdg-open,
// started with an argument list, never a shell), and only when the URL matches one of the
// allowed patterns ("*" is a wildcard, as in glob_matches). Safe to call from any thread.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/error.h"

namespace zanvel::shell {

// Starts the program that opens `url`; the real one runs "xdg-open <url>" and does not wait.
using UrlLauncher = std::function<std::expected<void, ShellError>(const std::string& url)>;

std::expected<void, ShellError> launch_with_xdg_open(const std::string& url);

class UrlOpener {
 public:
  UrlOpener(std::vector<std::string> allowed_patterns, UrlLauncher launcher = launch_with_xdg_open)
      : patterns_(std::move(allowed_patterns)), launcher_(std::move(launcher)) {}

  // Refusal: "opener: url not allowed: <url>".
  std::expected<void, ShellError> open(std::string_view url) const;

  bool allows(std::string_view url) const;

 private:
  std::vector<std::string> patterns_;
  UrlLauncher launcher_;
};

}  // namespace zanvel::shell
