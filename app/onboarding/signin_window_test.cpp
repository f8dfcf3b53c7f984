// The onboarding's model roads on the desktop, under the test display: waiting for a sign-in
// on the last pre-sign-in step, the browser page of the loopback test gateway gives the link, the
// link reaches the running program as a second start's argument, and the window moves on to the
// permission card at its size; a build without a cloud says so on the page; the own-key and local
// roads open the dashboard's Account page.
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "app/commands/dispatch.h"
#include "app/context/context.h"
#include "app/onboarding/bridge.h"
#include "app/shell/main_loop.h"
#include "app/shell/page_scheme.h"
#include "app/shell/pump_for_tests.h"
#include "app/startup/links.h"
#include "app/startup/startup.h"
#include "cloud/testing/test_gateway.h"
#include "core/http/blocking.h"

// Last: Xlib's macros would rename the names above.
#include "app/windows/server_place_for_tests.h"

namespace zanvel::onboarding_actions {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using onboarding::Stage;
using onboarding::StageKind;
using shell::testing::pump_until;

struct OpenedUrls {
  std::mutex mutex;
  std::vector<std::string> urls;
};

class OnboardingSignInTest : public ::testing::Test {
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
    auto gateway = cloud::testing::TestGateway::start(runtime_->executor(), {});
    ASSERT_TRUE(gateway);
    gateway_ = std::move(*gateway);
    fs::create_directories(home_);
    std::ofstream(home_ / "settings.json") << settings_text();
    ::setenv("ZANVEL_TEST_TOKEN_URL", gateway_->token_url().c_str(), 1);

    auto record = context::build_context();
    ASSERT_TRUE(record);
    context_ = *record;
    dispatcher_ = std::make_shared<commands::Dispatcher>(commands::build_command_table(),
                                                         commands::CoreHandles{nullptr, nullptr, runtime_.get()});
    auto config = context::shell_config(std::move(*record), commands::invoke_handler(dispatcher_));
    config.launcher = [opened = opened_](const std::string& url) -> std::expected<void, shell::ShellError> {
      std::lock_guard lock(opened->mutex);
      opened->urls.push_back(url);
      return {};
    };
    auto built = shell::Shell::create(std::move(config));
    ASSERT_TRUE(built);
    shell_ = std::move(*built);
    dispatcher_->attach_app(*shell_);
  }

  // The test gateway; without it the build's placeholder address stands, as in a build without a cloud.
  virtual std::string settings_text() const {
    return R"({"gatewayURL": ")" + gateway_->base_url() + R"(", "firebaseAPIKey": "test-api-key"})";
  }

  void start_at_ready_to_start() {
    app::StartupState state;
    state.shell = shell_.get();
    state.runtime = runtime_.get();
    state.context = &context_;
    state.args = {"zanvel", "--zanvel-step", "readyToStart"};
    ASSERT_TRUE(app::setup(state).has_value());
    ASSERT_TRUE(window_becomes(496, 556));
  }

  void TearDown() override {
    ::unsetenv("ZANVEL_TEST_TOKEN_URL");
    if (runtime_) runtime_->shutdown();
    shell_.reset();
    gateway_.reset();
    runtime_.reset();
  }

  commands::CommandResult act(nlohmann::ordered_json action) {
    commands::CommandResult got = std::unexpected(std::string("no reply"));
    shell::InvokeRequest request{"onboarding_action", {{"action", std::move(action)}}, "onboarding"};
    EXPECT_TRUE(dispatcher_->handle(std::move(request), [&](commands::CommandResult result) { got = std::move(result); }));
    return got;
  }

  // The onboarding window's size as the X server has it, once it is `width` x `height`.
  bool window_becomes(int width, int height) {
    return pump_until(
        [&] {
          auto window = shell_->window("onboarding");
          if (!window) return false;
          const auto place = shell::testing::server_place(window->gtk_window());
          return place.viewable && place.width == width && place.height == height;
        },
        10s);
  }

  std::string last_opened() {
    std::lock_guard lock(opened_->mutex);
    return opened_->urls.empty() ? "" : opened_->urls.back();
  }

  fs::path home_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::unique_ptr<cloud::testing::TestGateway> gateway_;
  context::AppContext context_;
  std::shared_ptr<commands::Dispatcher> dispatcher_;
  std::shared_ptr<OpenedUrls> opened_ = std::make_shared<OpenedUrls>();
  std::unique_ptr<shell::Shell> shell_;
};

TEST_F(OnboardingSignInTest, ASignInWhileWaitingMovesTheWindowToThePermissionCard) {
  start_at_ready_to_start();
  auto bridge = shell_->states().get<onboarding_bridge::OnboardingBridge>();
  ASSERT_NE(bridge, nullptr);
  EXPECT_FALSE(bridge->snapshot().isSignedIn);

  ASSERT_TRUE(act({{"type", "chooseModelPath"}, {"path", "signIn"}}).has_value());
  EXPECT_EQ(bridge->snapshot().waitingForModel, onboarding::ModelPath::SignIn);
  const std::string page = last_opened();
  ASSERT_TRUE(page.starts_with(gateway_->base_url() + "signin?state=")) << page;

  http::Request request;
  request.url = page;
  auto redirect = http::send_blocking(request);
  ASSERT_TRUE(redirect && redirect->status == 302);
  const std::string link = redirect->headers.get("Location").value_or("");
  ASSERT_TRUE(link.starts_with("zanvel://auth?code=")) << link;
  app::on_second_instance(*shell_, shell::SecondStart{{"zanvel", link}, home_});

  EXPECT_TRUE(window_becomes(536, 586));
  const auto after = bridge->snapshot();
  EXPECT_EQ(after.stage.kind, StageKind::NotchPermissions);
  EXPECT_TRUE(after.isSignedIn);
  EXPECT_FALSE(after.waitingForModel.has_value());
}

class OnboardingWithoutCloudTest : public OnboardingSignInTest {
 protected:
  std::string settings_text() const override { return "{}"; }
};

TEST_F(OnboardingWithoutCloudTest, SignInSaysWhyOnThePageAndTheOtherRoadsOpenTheAccountPage) {
  start_at_ready_to_start();
  auto bridge = shell_->states().get<onboarding_bridge::OnboardingBridge>();
  ASSERT_NE(bridge, nullptr);

  auto reply = act({{"type", "chooseModelPath"}, {"path", "signIn"}});
  ASSERT_TRUE(reply.has_value());
  const std::string shown = (*reply)["signInError"].is_string() ? (*reply)["signInError"].get<std::string>() : "";
  EXPECT_EQ(shown, "This build has no Zanvel Cloud to sign in to. Choose \u201cUse my own API key\u201d to set up a "
                   "model instead.");
  EXPECT_TRUE((*reply)["waitingForModel"].is_null());
  EXPECT_EQ(last_opened(), "");
  EXPECT_EQ(shell_->window("dashboard"), nullptr);

  for (const char* path : {"ownKey", "local"}) {
    auto waiting = act({{"type", "chooseModelPath"}, {"path", path}});
    ASSERT_TRUE(waiting.has_value()) << path;
    EXPECT_EQ((*waiting)["waitingForModel"], path);
    EXPECT_TRUE((*waiting)["signInError"].is_null()) << path;
    auto dashboard = shell_->window("dashboard");
    ASSERT_NE(dashboard, nullptr) << path;
    EXPECT_EQ(dashboard->current_url().value_or(""), shell::page_url("index.html?view=dashboard&page=account")) << path;
  }
}

}  // namespace
}  // namespace zanvel::onboarding_actions
