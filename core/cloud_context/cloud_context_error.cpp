#include "core/cloud_context/cloud_context_error.h"

namespace zanvel::cloud_context {

CloudContextError CloudContextError::seal(std::string text) { return {CloudContextErrorKind::Seal, std::move(text)}; }
CloudContextError CloudContextError::open(std::string text) { return {CloudContextErrorKind::Open, std::move(text)}; }
CloudContextError CloudContextError::io(std::string text) { return {CloudContextErrorKind::Io, std::move(text)}; }
CloudContextError CloudContextError::serialization(std::string text) {
  return {CloudContextErrorKind::Serialization, std::move(text)};
}
CloudContextError CloudContextError::account(account::AccountError error) {
  return {CloudContextErrorKind::Account, std::move(error)};
}
CloudContextError CloudContextError::attestation(cloud::CloudError error) {
  return {CloudContextErrorKind::Attestation, std::move(error)};
}

std::string CloudContextError::message() const {
  const std::string* carried = text();
  const std::string detail = carried != nullptr ? *carried : "";
  switch (kind_) {
    case CloudContextErrorKind::NotConfigured:
      return "cloud context is not configured";
    case CloudContextErrorKind::AccountId:
      return "could not read the Zanvel account id";
    case CloudContextErrorKind::Seal:
      return "could not seal cloud record: " + detail;
    case CloudContextErrorKind::Open:
      return "could not open cloud record: " + detail;
    case CloudContextErrorKind::Io:
      return "cloud context I/O failed: " + detail;
    case CloudContextErrorKind::Serialization:
      return "cloud context serialization failed: " + detail;
    case CloudContextErrorKind::Account:
      return "cloud context account error: " + account_error()->message();
    case CloudContextErrorKind::Attestation:
      return "cloud context attestation error: " + cloud_error()->message();
  }
  return {};
}

bool is_service_status(const CloudContextError& error, std::uint16_t status) {
  const account::AccountError* inner = error.account_error();
  return inner != nullptr && inner->kind() == account::AccountErrorKind::ServiceError && inner->status() == status;
}

}  // namespace zanvel::cloud_context
