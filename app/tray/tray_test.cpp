#include "app/tray/tray.h"

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/context/context_shell_for_tests.h"
#include "app/shell/main_loop.h"

namespace zanvel::tray {
namespace {

using provider::AccountReadiness;
using provider::AccountState;

std::string ids_of(const std::vector<shell::TrayMenuItem>& menu) {
  std::string ids;
  for (const auto& item : menu) {
    ids += item.kind == shell::TrayMenuItem::Kind::Separator ? std::string("-") : item.id;
    ids += ' ';
  }
  return ids;
}

TrayStatus with_account(AccountReadiness readiness, std::optional<std::string> email) {
  TrayStatus status;
  status.account = AccountState{readiness, provider::GatewayMode::ZanvelCloudSealed, false, std::move(email)};
  return status;
}

TrayStatus without_cloud(TrayStatus status) {
  status.cloud_sign_in = provider::CloudSignIn::NotInThisBuild;
  return status;
}

TEST(TrayMenu, StatusLineAndSignInEntryFollowTheState) {
  TrayStatus no_account;
  no_account.readiness.status_title = "Gemini";
  no_account.readiness.status_subtitle = "Add your Gemini API key in Account.";
  struct Case {
    TrayStatus status;
    const char* text;
    const char* sign_id;
    const char* sign_text;
    bool sign_enabled;
  };
  const Case cases[] = {
      {no_account, "Gemini \u2014 Add your Gemini API key in Account.", "tray-sign-in", "Sign In\u2026", false},
      {with_account(AccountReadiness::GatewayNotConfigured, std::nullopt), "Zanvel gateway is not configured",
       "tray-sign-in", "Sign In\u2026", false},
      {with_account(AccountReadiness::SignedOut, std::nullopt), "Signed out", "tray-sign-in", "Sign In\u2026", true},
      {with_account(AccountReadiness::Waitlisted, "a@b.org"), "Signed in as a@b.org (waitlisted)", "tray-sign-out",
       "Sign Out", true},
      {with_account(AccountReadiness::Waitlisted, std::nullopt), "Signed in (waitlisted)", "tray-sign-out",
       "Sign Out", true},
      {with_account(AccountReadiness::Ready, "a@b.org"), "Signed in as a@b.org", "tray-sign-out", "Sign Out", true},
      {with_account(AccountReadiness::Ready, std::nullopt), "Signed in", "tray-sign-out", "Sign Out", true},
      {without_cloud(with_account(AccountReadiness::SignedOut, std::nullopt)), "Signed out", "tray-sign-in",
       "Sign In\u2026 (no Zanvel Cloud in this build)", false},
      {without_cloud(with_account(AccountReadiness::Ready, "a@b.org")), "Signed in as a@b.org", "tray-sign-out",
       "Sign Out", true},
  };
  for (const auto& c : cases) {
    auto menu = build_menu(c.status, [](std::string_view) {});
    ASSERT_EQ(menu.size(), 9u);
    EXPECT_EQ(ids_of(menu), std::string("tray-chat tray-dashboard tray-onboarding - tray-account-status ") +
                                c.sign_id + " - tray-restart tray-quit ");
    EXPECT_EQ(menu[4].text, c.text);
    EXPECT_FALSE(menu[4].enabled);
    EXPECT_EQ(menu[5].text, c.sign_text);
    EXPECT_EQ(menu[5].enabled, c.sign_enabled) << c.text;
  }
}

TEST(TrayMenu, FixedEntriesCarryTheirLabelsAndReportTheirIds) {
  std::vector<std::string> chosen;
  auto menu = build_menu(TrayStatus{}, [&](std::string_view id) { chosen.emplace_back(id); });
  EXPECT_EQ(menu[0].text, "Chat");
  EXPECT_EQ(menu[1].text, "Dashboard");
  EXPECT_EQ(menu[2].text, "Run Onboarding");
  EXPECT_EQ(menu[7].text, "Restart Zanvel");
  EXPECT_EQ(menu[8].text, "Quit");
  menu[1].on_activate();
  menu[8].on_activate();
  EXPECT_EQ(chosen, (std::vector<std::string>{"tray-dashboard", "tray-quit"}));
}

class TrayShellTest : public context::testing::ContextShellTest {
 protected:
  void SetUp() override {
    ContextShellTest::SetUp();
    if (!ready()) return;
    icon_dir_ = std::filesystem::path(std::getenv("HOME"));
  }

  std::filesystem::path icon_dir_;
};

TEST_F(TrayShellTest, InstallWritesTheIconAndRefreshReplacesTheMenu) {
  TrayStatus status;
  status.readiness.status_title = "Not Signed In";
  install(*shell_, status, icon_dir_);
  std::ifstream icon(icon_dir_ / "tray-icon.png", std::ios::binary);
  char signature[8] = {};
  icon.read(signature, 8);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");

  auto host = shell_->states().get<TrayHost>();
  ASSERT_NE(host, nullptr);
  shell::Tray* tray = host->trays.find(kTrayId);
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->menu().at(4).text, "Not Signed In");
  std::string log = context::testing::read_home_log();
  EXPECT_TRUE(log.find("tray: installed") != std::string::npos ||
              log.find("tray: unavailable (") != std::string::npos)
      << log;

  status.readiness.status_title = "Gemini";
  refresh_menu(*shell_, status);
  EXPECT_EQ(tray->menu().at(4).text, "Gemini");
}

TEST_F(TrayShellTest, EventsRunRegisteredActionsAndQuitEndsTheLoopWithZero) {
  std::vector<std::string> ran;
  auto actions = std::make_shared<TrayActions>();
  actions->set("tray-dashboard", [&ran](shell::Shell&) { ran.push_back("dashboard"); });
  actions->set("tray-account-status", [&ran](shell::Shell&) { ran.push_back("status"); });
  shell_->states().manage(actions);
  handle_tray_event(*shell_, "tray-dashboard");
  handle_tray_event(*shell_, "tray-nothing");
  handle_tray_event(*shell_, "Tray-Dashboard");
  handle_tray_event(*shell_, "tray-account-status");
  EXPECT_EQ(ran, std::vector<std::string>{"dashboard"});

  // No companion chat app on the way: the built-in chat window opens, once.
  ::setenv("PATH", "/usr/bin:/bin", 1);
  handle_tray_event(*shell_, "tray-chat");
  auto chat = shell_->window("chat");
  ASSERT_NE(chat, nullptr);
  handle_tray_event(*shell_, "Tray-Chat");
  handle_tray_event(*shell_, "tray-chat");
  EXPECT_EQ(shell_->window("chat"), chat);

  ASSERT_TRUE(shell::post([this] { handle_tray_event(*shell_, "tray-quit"); }));
  // A loop that the quit failed to end stops with 99 instead of hanging.
  g_timeout_add_seconds(
      20, [](gpointer) -> gboolean {
        shell::exit_event_loop(99);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  EXPECT_EQ(shell::run_event_loop(), 0);
  EXPECT_NE(context::testing::read_home_log().find("app: quitting"), std::string::npos);
  EXPECT_FALSE(restart_requested());
}

}  // namespace
}  // namespace zanvel::tray
