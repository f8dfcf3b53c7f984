// The setup program's one error type: a kind with its detail, a display text and the process
// exit code of the kind.
#pragma once

#include <string>
#include <system_error>

namespace zanvel::installer {

class SetupError {
 public:
  enum class Kind { EnvironmentVariable, PayloadIntegrity, CloseApp, WebView2, FileOperation, Registration, Window };

  static SetupError environment_variable(std::string name) { return {Kind::EnvironmentVariable, std::move(name), {}}; }
  static SetupError payload_integrity(std::string expected, std::string actual) {
    return {Kind::PayloadIntegrity, std::move(expected), std::move(actual)};
  }
  static SetupError close_app(std::string message) { return {Kind::CloseApp, std::move(message), {}}; }
  static SetupError webkit(std::string message) { return {Kind::WebView2, std::move(message), {}}; }
  static SetupError file_operation(std::string message) { return {Kind::FileOperation, std::move(message), {}}; }
  static SetupError registration(std::string message) { return {Kind::Registration, std::move(message), {}}; }
  static SetupError window(std::string message) { return {Kind::Window, std::move(message), {}}; }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  std::string display() const;
  int exit_code() const;

 private:
  SetupError(Kind kind, std::string detail, std::string second)
      : kind_(kind), detail_(std::move(detail)), second_(std::move(second)) {}

  Kind kind_;
  std::string detail_;
  std::string second_;
};

// A system error as "<message> (os error <code>)".
std::string os_error_text(std::error_code error);
std::string errno_text(int error);

}  // namespace zanvel::installer
