#include "core/account/account_error.h"

#include <array>

#include <fmt/format.h>

namespace zanvel::account {
namespace {

struct KindText {
  std::string_view name;
  std::string_view message;  // the whole sentence, or the text before the field
};

constexpr std::array<KindText, 21> kKinds = {{
    {"NotSignedIn", "Sign in to Zanvel first"},
    {"GatewayNotConfigured", "Zanvel gateway is not configured"},
    {"ContextNotConfigured", "Cloud context is not configured"},
    {"CloudContextPausedForLocalModel", "Cloud context is paused while using a local model."},
    {"InvalidServiceAddress", "Invalid service address"},
    {"InvalidGatewayAddress", "Invalid Zanvel gateway address."},
    {"UnsealedHost", "Refused to send credentials to unsealed host: "},
    {"RandomUnavailable", "Could not generate secure sign-in state"},
    {"BrowserOpenFailed", "Could not open sign-in URL in browser: "},
    {"MissingFirebaseApiKey", "Firebase API key is not configured"},
    {"InvalidFirebaseEndpoint", "Invalid Firebase endpoint"},
    {"HttpClientConfig", "Could not configure HTTP client: "},
    {"RefreshFailed", "Firebase could not refresh the session. Try signing in again."},
    {"Cancelled", "Sign-in refresh was cancelled"},
    {"OutdatedForCloud", "Zanvel needs an update to keep using Zanvel Cloud. Updating now."},
    {"Transport", " request failed: "},
    {"ServiceError", ""},
    {"Sealed", "Sealed cloud configuration failed: "},
    {"Io", "Could not write "},
    {"Json", "Could not serialize account credentials: "},
    {"Settings", "Could not update settings: "},
}};

const KindText& text_of(AccountErrorKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view kind_name(AccountErrorKind kind) { return text_of(kind).name; }

AccountError AccountError::unsealed_host(std::string host) {
  AccountError error(AccountErrorKind::UnsealedHost);
  error.first_ = host.empty() ? "unknown" : std::move(host);
  return error;
}

AccountError AccountError::browser_open_failed(std::string detail) {
  AccountError error(AccountErrorKind::BrowserOpenFailed);
  error.first_ = std::move(detail);
  return error;
}

AccountError AccountError::http_client_config(std::string detail) {
  AccountError error(AccountErrorKind::HttpClientConfig);
  error.first_ = std::move(detail);
  return error;
}

AccountError AccountError::transport(std::string service, std::string detail) {
  AccountError error(AccountErrorKind::Transport);
  error.first_ = std::move(service);
  error.second_ = std::move(detail);
  return error;
}

AccountError AccountError::service_error(std::uint16_t status, std::string message) {
  AccountError error(AccountErrorKind::ServiceError);
  error.status_ = status;
  error.second_ = std::move(message);
  return error;
}

AccountError AccountError::sealed(std::string cause) {
  AccountError error(AccountErrorKind::Sealed);
  error.first_ = std::move(cause);
  return error;
}

AccountError AccountError::io(std::filesystem::path path, std::error_code source, std::string source_text) {
  AccountError error(AccountErrorKind::Io);
  error.path_ = std::move(path);
  error.source_ = source;
  error.first_ = source_text.empty() ? source.message() : std::move(source_text);
  return error;
}

AccountError AccountError::json(std::string cause) {
  AccountError error(AccountErrorKind::Json);
  error.first_ = std::move(cause);
  return error;
}

AccountError AccountError::settings(std::string cause) {
  AccountError error(AccountErrorKind::Settings);
  error.first_ = std::move(cause);
  return error;
}

std::string AccountError::message() const {
  std::string_view lead = text_of(kind_).message;
  switch (kind_) {
    case AccountErrorKind::UnsealedHost:
    case AccountErrorKind::BrowserOpenFailed:
    case AccountErrorKind::HttpClientConfig:
    case AccountErrorKind::Sealed:
    case AccountErrorKind::Json:
    case AccountErrorKind::Settings:
      return fmt::format("{}{}", lead, first_);
    case AccountErrorKind::Transport:
      return fmt::format("{}{}{}", first_, lead, second_);
    case AccountErrorKind::ServiceError:
      return second_;
    case AccountErrorKind::Io:
      return fmt::format("{}{}: {}", lead, path_.string(), first_);
    default:
      return std::string(lead);
  }
}

std::string AccountError::debug() const {
  std::string_view name = kind_name(kind_);
  switch (kind_) {
    case AccountErrorKind::UnsealedHost:
      return fmt::format("{} {{ host: \"{}\" }}", name, first_);
    case AccountErrorKind::BrowserOpenFailed:
    case AccountErrorKind::HttpClientConfig:
      return fmt::format("{} {{ detail: \"{}\" }}", name, first_);
    case AccountErrorKind::Transport:
      return fmt::format("{} {{ service: \"{}\", detail: \"{}\" }}", name, first_, second_);
    case AccountErrorKind::ServiceError:
      return fmt::format("{} {{ status: {}, message: \"{}\" }}", name, status_, second_);
    case AccountErrorKind::Io:
      return fmt::format("{} {{ path: \"{}\", source: \"{}\" }}", name, path_.string(), first_);
    case AccountErrorKind::Sealed:
    case AccountErrorKind::Json:
    case AccountErrorKind::Settings:
      return fmt::format("{}(\"{}\")", name, first_);
    default:
      return std::string(name);
  }
}

provider::AccountError AccountError::to_port() const {
  provider::AccountError port{message(), std::nullopt};
  if (kind_ == AccountErrorKind::ServiceError) {
    port.status = status_;
  }
  return port;
}

}  // namespace zanvel::account
