#include "app/startup/links.h"

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/context/context_shell_for_tests.h"
#include "app/shell/main_loop.h"

namespace zanvel::app {
namespace {

TEST(ZanvelLinks, KindIsTheFirstPartAfterTheScheme) {
  struct Case {
    const char* url;
    const char* kind;
  };
  const Case cases[] = {
      {"zanvel://auth?code=1", "auth"}, {"zanvel:auth/callback", "auth"}, {"zanvel://open#x", "open"},
      {"zanvel://", ""},                {"zanvel:", ""},                  {"https://zanvel.app", ""},
      {"Zanvel://AUTH", "auth"},            {"/usr/bin/zanvel", ""},          {"-voice", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(link_kind(c.url), c.kind) << c.url;
  }
  EXPECT_EQ(zanvel_links({"/usr/bin/zanvel", "zanvel://auth?a=1", "-x", "zanvel://open"}),
            (std::vector<std::string>{"zanvel://auth?a=1", "zanvel://open"}));
}

class SecondStartTest : public context::testing::ContextShellTest {
 protected:
  void SetUp() override {
    ContextShellTest::SetUp();
    if (!ready()) return;
    auto handlers = std::make_shared<LinkHandlers>();
    handlers->set("auth", [this](shell::Shell&, const std::string& url) { handled_.push_back(url); });
    shell_->states().manage(handlers);
    auto onboarding = std::make_shared<OnboardingBusyCheck>();
    onboarding->busy = [this](shell::Shell&) { return onboarding_busy_; };
    shell_->states().manage(onboarding);
    // No companion chat app on the way: the built-in chat window opens.
    ::setenv("PATH", "/usr/bin:/bin", 1);
  }

  std::vector<std::string> handled_;
  bool onboarding_busy_ = false;
};

TEST_F(SecondStartTest, LinksGoToTheirHandlersAndDoNotOpenTheChat) {
  on_second_instance(*shell_, {{"/opt/zanvel", "zanvel://auth?t=1", "zanvel://nothing", "zanvel://auth?t=2"}, "/tmp"});
  EXPECT_EQ(handled_, (std::vector<std::string>{"zanvel://auth?t=1", "zanvel://auth?t=2"}));
  EXPECT_EQ(shell_->window("chat"), nullptr);
  std::string log = context::testing::read_home_log();
  EXPECT_NE(log.find("links: received 4 arg(s) from second instance (3 zanvel link(s))"), std::string::npos) << log;
  EXPECT_NE(log.find("links: no handler for 'nothing' links"), std::string::npos) << log;
}

TEST_F(SecondStartTest, BareStartOpensTheChatUnlessTheOnboardingIsBusy) {
  onboarding_busy_ = true;
  on_second_instance(*shell_, {{"/opt/zanvel"}, "/tmp"});
  EXPECT_EQ(shell_->window("chat"), nullptr);
  onboarding_busy_ = false;
  on_second_instance(*shell_, {{"/opt/zanvel", "-voice", "Puck"}, "/tmp"});
  auto chat = shell_->window("chat");
  ASSERT_NE(chat, nullptr);
  on_second_instance(*shell_, {{"/opt/zanvel"}, "/tmp"});
  EXPECT_EQ(shell_->window("chat"), chat);
  EXPECT_TRUE(handled_.empty());
  std::string log = context::testing::read_home_log();
  EXPECT_NE(log.find("links: received 1 arg(s) from second instance (0 zanvel link(s))"), std::string::npos);
  EXPECT_NE(log.find("links: received 3 arg(s) from second instance (0 zanvel link(s))"), std::string::npos);
}

}  // namespace
}  // namespace zanvel::app
