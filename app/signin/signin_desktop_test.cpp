// The sign-in on the desktop, under the test display: the tray's "tray-sign-in" opens the test
// gateway's sign-in page through a recording opener, the page's redirect gives the link, a second
// `zanvel` passes it over the single-instance socket, and the tray follows every state to
// "Sign Out" and back.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "app/context/context.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/single_instance.h"
#include "app/startup/links.h"
#include "app/startup/startup.h"
#include "app/tray/tray.h"
#include "cloud/testing/test_gateway.h"
#include "core/account/account_service.h"
#include "core/http/blocking.h"
#include "core/util/test_scratch.h"
#include "build_paths.h"

extern char** environ;

namespace zanvel::signin {
namespace {

namespace fs = std::filesystem;
using shell::testing::pump_until;

// The opened URLs, in order; shared with the shell's launcher.
struct OpenedUrls {
  std::mutex mutex;
  std::vector<std::string> urls;
};

int run_second_zanvel(const std::string& link) {
  std::vector<std::string> args = {ZANVEL_BINARY, link};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, ZANVEL_BINARY, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (!pump_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(20))) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SignInDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
    home_ = std::getenv("ZANVEL_HOME");
    fs::path runtime_dir = fs::path(std::getenv("HOME")) / "run";
    fs::create_directories(runtime_dir);
    fs::permissions(runtime_dir, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);

    auto runtime = runtime::Runtime::create({2, 1});
    ASSERT_TRUE(runtime);
    runtime_ = std::move(*runtime);
    auto gateway = cloud::testing::TestGateway::start(runtime_->executor(), {.access = "waitlist"});
    ASSERT_TRUE(gateway);
    gateway_ = std::move(*gateway);
    fs::create_directories(home_);
    std::ofstream(home_ / "settings.json")
        << R"({"gatewayURL": ")" << gateway_->base_url() << R"(", "firebaseAPIKey": "test-api-key"})";
    ::setenv("ZANVEL_TEST_TOKEN_URL", gateway_->token_url().c_str(), 1);

    auto record = context::build_context();
    ASSERT_TRUE(record);
    context_ = *record;
    auto config = context::shell_config(std::move(*record), [](auto, auto) {});
    config.launcher = [opened = opened_](const std::string& url) -> std::expected<void, shell::ShellError> {
      std::lock_guard lock(opened->mutex);
      opened->urls.push_back(url);
      return {};
    };
    auto built = shell::Shell::create(std::move(config));
    ASSERT_TRUE(built);
    shell_ = std::move(*built);

    shell::Shell* owner = shell_.get();
    auto claim = shell::SingleInstance::claim(shell::instance_socket_path("zanvel"), shell::SecondStart{{"zanvel"}, home_},
                                              [owner](shell::SecondStart start) { app::on_second_instance(*owner, start); });
    ASSERT_TRUE(claim);
    ASSERT_EQ(claim->outcome, shell::SingleInstance::Outcome::Primary);
    instance_ = std::move(claim->handle);
  }

  void TearDown() override {
    ::unsetenv("ZANVEL_TEST_TOKEN_URL");
    instance_.reset();
    if (runtime_) runtime_->shutdown();
    shell_.reset();
    gateway_.reset();
    runtime_.reset();
  }

  app::StartupState startup_state() {
    app::StartupState state;
    state.shell = shell_.get();
    state.runtime = runtime_.get();
    state.context = &context_;
    state.args = {"zanvel"};
    return state;
  }

  // The tray's status line and its sign-in or sign-out entry.
  std::pair<std::string, std::string> tray_lines() {
    auto host = shell_->states().get<tray::TrayHost>();
    shell::Tray* tray = host ? host->trays.find(tray::kTrayId) : nullptr;
    if (tray == nullptr) return {};
    std::pair<std::string, std::string> lines;
    for (const shell::TrayMenuItem& item : tray->menu()) {
      if (item.id == "tray-account-status") lines.first = item.text;
      if (item.id == "tray-sign-in" || item.id == "tray-sign-out") lines.second = item.id + " " + item.text;
    }
    return lines;
  }

  std::string last_opened() {
    std::lock_guard lock(opened_->mutex);
    return opened_->urls.empty() ? "" : opened_->urls.back();
  }

  fs::path home_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::unique_ptr<cloud::testing::TestGateway> gateway_;
  context::AppContext context_;
  std::shared_ptr<OpenedUrls> opened_ = std::make_shared<OpenedUrls>();
  std::unique_ptr<shell::Shell> shell_;
  std::unique_ptr<shell::SingleInstance> instance_;
};

TEST_F(SignInDesktopTest, TheTraySignsInThroughTheBrowserAndASecondStartAndSignsOutAgain) {
  app::StartupState state = startup_state();
  ASSERT_TRUE(app::setup(state).has_value());
  auto account = shell_->states().get<account::AccountService>();
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(tray_lines(), std::make_pair(std::string("Signed out"), std::string("tray-sign-in Sign In\u2026")));

  tray::handle_tray_event(*shell_, "tray-sign-in");
  std::string page = last_opened();
  ASSERT_TRUE(page.starts_with(gateway_->base_url() + "signin?state=")) << page;

  http::Request request;
  request.url = page;
  auto redirect = http::send_blocking(request);
  ASSERT_TRUE(redirect && redirect->status == 302);
  std::string link = redirect->headers.get("Location").value_or("");
  ASSERT_TRUE(link.starts_with("zanvel://auth?code=")) << link;

  EXPECT_EQ(run_second_zanvel(link), 0);
  ASSERT_TRUE(pump_until([&] { return tray_lines().second == "tray-sign-out Sign Out"; })) << tray_lines().first;
  ASSERT_TRUE(pump_until([&] { return tray_lines().first == "Signed in as user@example.org (waitlisted)"; }))
      << tray_lines().first;
  EXPECT_EQ(gateway_->access_checks(), 1);

  struct stat info {};
  ASSERT_EQ(::lstat((home_ / "account.json").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string log = util::testing::log_text();
  EXPECT_NE(log.find("links: received 2 arg(s) from second instance (1 zanvel link(s))"), std::string::npos) << log;
  EXPECT_NE(log.find("signin: access check ok (Waitlist)"), std::string::npos) << log;

  tray::handle_tray_event(*shell_, "tray-sign-out");
  ASSERT_TRUE(pump_until([&] { return tray_lines().first == "Signed out"; })) << tray_lines().first;
  EXPECT_EQ(tray_lines().second, "tray-sign-in Sign In\u2026");
  EXPECT_FALSE(fs::exists(home_ / "account.json"));
  EXPECT_NE(util::testing::log_text().find("signin: signed out"), std::string::npos);
}

// Without a gateway setting the built-in placeholder address is all there is: the entry says that
// this build has no Zanvel Cloud, and choosing it anyway opens nothing.
TEST_F(SignInDesktopTest, ABuildWithoutACloudAddressOffersNoSignIn) {
  std::ofstream(home_ / "settings.json", std::ios::trunc) << "{}";
  app::StartupState state = startup_state();
  ASSERT_TRUE(app::setup(state).has_value());
  EXPECT_EQ(tray_lines(), std::make_pair(std::string("Signed out"),
                                         "tray-sign-in " + std::string(tray::kNoCloudSignIn)));
  const std::size_t before = util::testing::log_text().size();
  tray::handle_tray_event(*shell_, "tray-sign-in");
  EXPECT_EQ(last_opened(), "");
  const std::string logged = util::testing::log_text().substr(before);
  EXPECT_NE(logged.find("signin: nothing opened: this build has no Zanvel Cloud address to sign in to"),
            std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("opened browser"), std::string::npos) << logged;
}

TEST_F(SignInDesktopTest, ARestartLinkAsksBeforeAnythingRestarts) {
  app::StartupState state = startup_state();
  ASSERT_TRUE(app::setup(state).has_value());
  app::handle_opened_urls(*shell_, {"zanvel://restart"});
  shell::testing::pump_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(tray::restart_requested());
  EXPECT_NE(util::testing::log_text().find("links: restart link received; asking first"), std::string::npos);
}

}  // namespace
}  // namespace zanvel::signin
