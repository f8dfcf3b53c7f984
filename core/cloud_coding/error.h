// The one error of cloud coding: the key, the agent's files, the registration record, the
// sign-ins and the endpoint's bind. A plain value; safe to copy between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace zanvel::cloud_coding {

class CloudCodingError {
 public:
  struct RandomUnavailable {};
  struct Access {
    std::filesystem::path path;
    std::string error;  // the system error's text
  };
  struct Parse {
    std::filesystem::path path;
    std::string error;  // the JSON reader's text
  };
  struct NotAnObject {
    std::filesystem::path path;
  };
  struct SignIns {
    std::string message;  // the sign-in store's own sentence
  };
  struct Bind {
    std::uint16_t port = 0;
    std::string error;
  };
  using Variant = std::variant<RandomUnavailable, Access, Parse, NotAnObject, SignIns, Bind>;

  CloudCodingError(Variant value) : value_(std::move(value)) {}

  static CloudCodingError access(std::filesystem::path path, std::string error);
  static CloudCodingError parse(std::filesystem::path path, std::string error);
  static CloudCodingError not_an_object(std::filesystem::path path);
  static CloudCodingError sign_ins(std::string message);
  static CloudCodingError bind(std::uint16_t port, std::string error);

  const Variant& value() const { return value_; }
  template <typename T>
  bool is() const { return std::holds_alternative<T>(value_); }

  std::string message() const;

 private:
  Variant value_;
};

}  // namespace zanvel::cloud_coding
