// The one error of every cloud context operation, each kind with the sentence the dashboard and
// the self-tests show. A plain value; safe to copy between threads.
#pragma once

#include <string>
#include <variant>

#include "core/account/account_error.h"
#include "core/cloud/cloud_error.h"

namespace zanvel::cloud_context {

enum class CloudContextErrorKind { NotConfigured, AccountId, Seal, Open, Io, Serialization, Account, Attestation };

class CloudContextError {
 public:
  explicit CloudContextError(CloudContextErrorKind kind) : kind_(kind) {}

  static CloudContextError seal(std::string text);
  static CloudContextError open(std::string text);
  static CloudContextError io(std::string text);
  static CloudContextError serialization(std::string text);
  static CloudContextError account(account::AccountError error);
  static CloudContextError attestation(cloud::CloudError error);

  CloudContextErrorKind kind() const { return kind_; }
  // The carried account error, when this is Account.
  const account::AccountError* account_error() const { return std::get_if<account::AccountError>(&cause_); }
  // The carried cloud error, when this is Attestation.
  const cloud::CloudError* cloud_error() const { return std::get_if<cloud::CloudError>(&cause_); }
  // Seal, Open, Io and Serialization: their text.
  const std::string* text() const { return std::get_if<std::string>(&cause_); }

  std::string message() const;

 private:
  CloudContextError(CloudContextErrorKind kind, std::variant<std::monostate, std::string, account::AccountError, cloud::CloudError> cause)
      : kind_(kind), cause_(std::move(cause)) {}

  CloudContextErrorKind kind_;
  std::variant<std::monostate, std::string, account::AccountError, cloud::CloudError> cause_;
};

// Whether this is an Account error carrying ServiceError with `status`.
bool is_service_status(const CloudContextError& error, std::uint16_t status);

}  // namespace zanvel::cloud_context
