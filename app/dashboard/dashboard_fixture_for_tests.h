// Test support: a dashboard state over a scratch home folder, with its own runtime, settings
// store and provider store, and a call of one dashboard command through the real command table.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch.h"
#include "app/dashboard/dashboard_commands.h"
#include "app/dashboard/dashboard_state.h"
#include "app/shell/managed_states.h"
#include "core/http/client.h"
#include "core/runtime/runtime.h"
#include "core/runtime/testing.h"
#include "core/secrets/secret_store.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::dashboard::testing {

class DashboardFixture : public ::testing::Test {
 protected:
  void SetUp() override { build(); }

  // Builds the state anew over the same home folder (after a test wrote files).
  void build() {
    if (!runtime_) runtime_ = runtime::Runtime::create({}).value();
    settings_ = settings::SettingsStore::open(home_.path(), {}).value();
    provider::ProviderSources sources;
    sources.provider_file = home_ / "provider.json";
    sources.profile_dir = home_.path();
    sources.home_dir = home_.path();
    sources.secrets = secrets::SecretStore::open(home_.path(), secrets::StoreMode::Selftest);
    sources.client = std::make_shared<http::Client>(runtime_->executor());
    sources.executor = runtime_->executor();
    sources.cloud_sign_in = cloud_sign_in_;
    auto provider = provider::Provider::create(std::move(sources));
    ASSERT_TRUE(provider) << provider.error();
    auto built = build_dashboard_state({.home = home_.path(), .settings = settings_, .provider = *provider});
    ASSERT_TRUE(built) << built.error();
    dash_ = *built;
    states_ = std::make_unique<shell::ManagedStates>();
    states_->manage(dash_);
  }

  // Runs `command` with `args` through the table, inline or on the runtime, and gives its reply.
  commands::CommandResult call(const std::string& command, nlohmann::ordered_json args = nlohmann::ordered_json::object()) {
    auto table = std::make_shared<commands::CommandTable>();
    add_dashboard_commands(*table);
    EXPECT_TRUE(table->faults().empty());
    const commands::CommandRow* row = table->find(command);
    if (row == nullptr) return std::unexpected("no row " + command);
    commands::Call request{command, std::move(args), "dashboard",
                           {.states = states_.get(), .app = nullptr, .runtime = runtime_.get()}};
    if (row->runs == commands::Runs::Inline) return row->run_inline(request);
    auto ran = runtime::testing::run_bounded(*runtime_, row->run_task(std::move(request)));
    if (!ran) return std::unexpected(ran.error());
    return std::move(*ran);
  }

  // The reply's record; fails the test on a rejection.
  nlohmann::ordered_json record(const std::string& command, nlohmann::ordered_json args = nlohmann::ordered_json::object()) {
    auto reply = call(command, std::move(args));
    EXPECT_TRUE(reply) << command << ": " << (reply ? "" : reply.error());
    return reply ? *reply : nlohmann::ordered_json();
  }

  static std::vector<std::string> keys_of(const nlohmann::ordered_json& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
  }

  util::testing::ScratchDir home_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::shared_ptr<settings::SettingsStore> settings_;
  std::shared_ptr<DashboardState> dash_;
  std::unique_ptr<shell::ManagedStates> states_;
  // Whether the provider store built next knows of a Zanvel Cloud to sign in to.
  provider::CloudSignIn cloud_sign_in_ = provider::CloudSignIn::Offered;
};

}  // namespace zanvel::dashboard::testing
