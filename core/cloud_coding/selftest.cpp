#include "core/cloud_coding/selftest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "core/account/sealed_config.h"
#include "core/cloud_coding/key.h"
#include "core/cloud_coding/service.h"
#include "core/cloud_coding/selftest_helpers.h"
#include "core/cloud_coding/selftest_restore.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"
#include "core/util/utf8.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_coding::selftest {
namespace {

namespace asio = boost::asio;

std::string address_text(const selftest_stub::StubGateway& stub) {
  return "http://127.0.0.1:" + std::to_string(stub.address().port());
}

// The stub account: the fixture credentials, the gateway and token service at the stub.
std::shared_ptr<account::AccountService> stub_account(const std::filesystem::path& home,
                                                      const selftest_stub::StubGateway& stub,
                                                      asio::any_io_executor executor) {
  std::ofstream(home / "account.json", std::ios::binary | std::ios::trunc)
      << R"({"refreshToken":"fake-renewal","email":"agent@example.test"})";
  const std::string gateway = address_text(stub);
  auto settings = settings::SettingsStore::open(home, {{"gatewayURL", gateway}, {"firebaseAPIKey", "stub-api-key"}});
  if (!settings) return nullptr;
  if (!settings::set_trimmed(**settings, "gatewayURL", gateway)) return nullptr;
  auto roots = cloud::TrustAnchors::system();
  if (!roots) return nullptr;
  auto sealed = account::config::from_json(**settings, std::move(*roots));
  if (!sealed) return nullptr;
  account::AccountParts parts;
  for (const auto& service : (*sealed)->services()) parts.attested_bases.emplace_back(service.base.buffer());
  parts.credentials_path = home / "account.json";
  parts.settings = std::move(*settings);
  parts.token_endpoint = account::TokenEndpoint{gateway + "/v1/token", std::make_shared<::zanvel::http::Client>(executor)};
  parts.clock = std::make_shared<account::SystemClock>();
  parts.sealed = std::move(*sealed);
  parts.test_mode = account::TestMode::On;
  return account::AccountService::open(std::move(parts));
}

// The key file: a regular file of ours that nobody else may read.
bool key_file_is_private(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) == 0 &&
         info.st_uid == ::geteuid();
}

asio::awaitable<bool> run_suite(std::filesystem::path home, asio::any_io_executor executor) {
  bool all_passed = true;
  const std::filesystem::path profile = register_home(home);
  auto stub = selftest_stub::start(executor);
  if (!stub) {
    report_check(all_passed, false, "starts stub gateway");
    co_return false;
  }
  auto account = stub_account(home, *stub, executor);
  if (!account) {
    report_check(all_passed, false, "creates signed-in stub account");
    co_return false;
  }
  ServicePorts ports{[] { return false; }, [](std::string_view) {}};
  auto started = start_endpoint(profile, 0, account, executor, ports);
  if (!started) {
    report_check(all_passed, false, "listens on loopback");
    co_return false;
  }
  std::optional<EndpointHandle> endpoint = std::move(*started);
  const std::uint16_t port = endpoint->port;
  auto key = key::load_or_create(profile);
  if (!key) {
    report_check(all_passed, false, "reads coding key");
    endpoint->fire();
    co_return false;
  }
  report_check(all_passed, key->size() == 64, "coding key is 64 hex chars");
  report_check(all_passed, key_file_is_private(key::key_path(profile)), "coding key permissions");
  co_await endpoint_checks(executor, port, *key, *stub, all_passed);
  {
    // A register home outside the scratch home is the user's own: its vek files come back as they were.
    VekFilesSnapshot kept(profile, home);
    co_await registration_checks(home, profile, *key, *account, endpoint, all_passed, port);
  }
  if (endpoint) endpoint->fire();
  co_return all_passed;
}

}  // namespace

void report_check(bool& all_passed, bool ok, std::string_view name) {
  std::cout << (ok ? "ok " : "FAIL ") << name << '\n' << std::flush;
  if (!ok) all_passed = false;
}

std::filesystem::path register_home(const std::filesystem::path& home) {
  const char* chosen = std::getenv("ZANVEL_REGISTER_HOME");
  if (chosen != nullptr && *chosen != '\0' && util::is_valid_utf8(chosen)) return chosen;
  return home / "register-home";
}

asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context) {
  co_return co_await run_suite(context.home, context.runtime->executor());
}

}  // namespace zanvel::cloud_coding::selftest
