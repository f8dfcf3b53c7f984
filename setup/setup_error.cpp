#include "setup/setup_error.h"

#include <fmt/format.h>

namespace zanvel::installer {

std::string SetupError::display() const {
  switch (kind_) {
    case Kind::EnvironmentVariable:
      return fmt::format("could not read {} environment variable", detail_);
    case Kind::PayloadIntegrity:
      return fmt::format("payload integrity check failed: expected {}, got {}", detail_, second_);
    case Kind::CloseApp:
      return "could not close the running Zanvel app: " + detail_;
    case Kind::WebView2:
      return "WebKitGTK setup failed: " + detail_;
    case Kind::FileOperation:
      return "file operation failed: " + detail_;
    case Kind::Registration:
      return "desktop registration failed: " + detail_;
    case Kind::Window:
      return "window error: " + detail_;
  }
  return detail_;
}

int SetupError::exit_code() const {
  switch (kind_) {
    case Kind::EnvironmentVariable:
      return 6;
    case Kind::PayloadIntegrity:
      return 3;
    case Kind::CloseApp:
      return 4;
    case Kind::WebView2:
      return 5;
    case Kind::FileOperation:
      return 6;
    case Kind::Registration:
      return 7;
    case Kind::Window:
      return 1;
  }
  return 1;
}

std::string os_error_text(std::error_code error) {
  return fmt::format("{} (os error {})", error.message(), error.value());
}

std::string errno_text(int error) { return os_error_text({error, std::generic_category()}); }

}  // namespace zanvel::installer
