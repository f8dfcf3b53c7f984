#include "core/cloud_coding/error.h"

#include <fmt/format.h>

namespace zanvel::cloud_coding {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

CloudCodingError CloudCodingError::access(std::filesystem::path path, std::string error) {
  return CloudCodingError(Access{std::move(path), std::move(error)});
}

CloudCodingError CloudCodingError::parse(std::filesystem::path path, std::string error) {
  return CloudCodingError(Parse{std::move(path), std::move(error)});
}

CloudCodingError CloudCodingError::not_an_object(std::filesystem::path path) {
  return CloudCodingError(NotAnObject{std::move(path)});
}

CloudCodingError CloudCodingError::sign_ins(std::string message) { return CloudCodingError(SignIns{std::move(message)}); }

CloudCodingError CloudCodingError::bind(std::uint16_t port, std::string error) {
  return CloudCodingError(Bind{port, std::move(error)});
}

std::string CloudCodingError::message() const {
  return std::visit(
      Overloaded{
          [](const RandomUnavailable&) { return std::string("No random bytes for the coding key"); },
          [](const Access& e) { return fmt::format("Could not access {}: {}", e.path.string(), e.error); },
          [](const Parse& e) { return fmt::format("Could not parse {}: {}", e.path.string(), e.error); },
          [](const NotAnObject& e) { return fmt::format("Expected a JSON object in {}", e.path.string()); },
          [](const SignIns& e) { return fmt::format("Could not update vek's sign-ins: {}", e.message); },
          [](const Bind& e) {
            return fmt::format("Could not bind loopback coding endpoint on port {}: {}", e.port, e.error);
          },
      },
      value_);
}

}  // namespace zanvel::cloud_coding
