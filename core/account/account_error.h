// The one error of the account service, the browser sign-in, the gateway requests and the token
// refresh: 21 kinds, each with the fixed sentence the user sees. A plain value; safe to copy
// between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/provider/account_error.h"

namespace zanvel::account {

enum class AccountErrorKind : std::uint16_t {
  NotSignedIn = 0,
  GatewayNotConfigured = 1,
  ContextNotConfigured = 2,
  CloudContextPausedForLocalModel = 3,
  InvalidServiceAddress = 4,
  InvalidGatewayAddress = 5,
  UnsealedHost = 6,
  RandomUnavailable = 7,
  BrowserOpenFailed = 8,
  MissingFirebaseApiKey = 9,
  InvalidFirebaseEndpoint = 10,
  HttpClientConfig = 11,
  RefreshFailed = 12,
  Cancelled = 13,
  OutdatedForCloud = 14,
  Transport = 15,
  ServiceError = 16,
  Sealed = 17,
  Io = 18,
  Json = 19,
  Settings = 20,
};

class AccountError {
 public:
  // The kinds without fields.
  explicit AccountError(AccountErrorKind kind) : kind_(kind) {}

  static AccountError unsealed_host(std::string host);
  static AccountError browser_open_failed(std::string detail);
  static AccountError http_client_config(std::string detail);
  static AccountError transport(std::string service, std::string detail);
  static AccountError service_error(std::uint16_t status, std::string message);
  // `cause` is the inner error's own message (the sealed client's, the JSON writer's, the
  // settings store's).
  static AccountError sealed(std::string cause);
  static AccountError io(std::filesystem::path path, std::error_code source, std::string source_text);
  static AccountError json(std::string cause);
  static AccountError settings(std::string cause);

  AccountErrorKind kind() const { return kind_; }
  // ServiceError's status, else 0.
  std::uint16_t status() const { return status_; }

  // The sentence shown to the user.
  std::string message() const;
  // The kind's name and its fields, for diagnostics.
  std::string debug() const;
  // The form the model providers pass on: the message and, for ServiceError, the status.
  provider::AccountError to_port() const;

  friend bool operator==(const AccountError&, const AccountError&) = default;

 private:
  AccountErrorKind kind_;
  std::uint16_t status_ = 0;
  std::string first_;   // host, detail, service, the inner cause, or the system message of Io
  std::string second_;  // Transport's detail, ServiceError's message
  std::filesystem::path path_;
  std::error_code source_;
};

// The kind's name as the debug form writes it.
std::string_view kind_name(AccountErrorKind kind);

}  // namespace zanvel::account
