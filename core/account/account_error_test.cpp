#include "core/account/account_error.h"

#include <gtest/gtest.h>

namespace zanvel::account {
namespace {

TEST(AccountError, EachKindShowsItsSentence) {
  struct Case {
    AccountError error;
    std::string message;
  };
  const Case cases[] = {
      {AccountError(AccountErrorKind::NotSignedIn), "Sign in to Zanvel first"},
      {AccountError(AccountErrorKind::CloudContextPausedForLocalModel), "Cloud context is paused while using a local model."},
      {AccountError(AccountErrorKind::RefreshFailed), "Firebase could not refresh the session. Try signing in again."},
      {AccountError(AccountErrorKind::Cancelled), "Sign-in refresh was cancelled"},
      {AccountError(AccountErrorKind::OutdatedForCloud), "Zanvel needs an update to keep using Zanvel Cloud. Updating now."},
      {AccountError::unsealed_host(""), "Refused to send credentials to unsealed host: unknown"},
      {AccountError::unsealed_host("evil.example"), "Refused to send credentials to unsealed host: evil.example"},
      {AccountError::browser_open_failed("no opener"), "Could not open sign-in URL in browser: no opener"},
      {AccountError::transport("account storage", "disk full"), "account storage request failed: disk full"},
      {AccountError::service_error(403, "Not on the list"), "Not on the list"},
      {AccountError::sealed("no anchors"), "Sealed cloud configuration failed: no anchors"},
      {AccountError::io("/h/account.json", std::make_error_code(std::errc::permission_denied), ""),
       "Could not write /h/account.json: Permission denied"},
      {AccountError::json("bad utf-8"), "Could not serialize account credentials: bad utf-8"},
      {AccountError::settings("read-only"), "Could not update settings: read-only"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message) << c.error.debug();
  }
}

TEST(AccountError, TheDebugFormNamesTheKindAndItsFields) {
  EXPECT_EQ(AccountError(AccountErrorKind::GatewayNotConfigured).debug(), "GatewayNotConfigured");
  EXPECT_EQ(AccountError::service_error(502, "down").debug(), "ServiceError { status: 502, message: \"down\" }");
  EXPECT_EQ(AccountError::json("x").debug(), "Json(\"x\")");
  EXPECT_EQ(kind_name(AccountErrorKind::Settings), "Settings");
}

TEST(AccountError, ThePortFormKeepsTheStatusOfServiceErrorsOnly) {
  auto service = AccountError::service_error(401, "expired").to_port();
  EXPECT_EQ(service.message, "expired");
  EXPECT_EQ(service.status, 401);
  auto transport = AccountError::transport("Zanvel gateway", "reset").to_port();
  EXPECT_EQ(transport.message, "Zanvel gateway request failed: reset");
  EXPECT_FALSE(transport.status.has_value());
}

}  // namespace
}  // namespace zanvel::account
