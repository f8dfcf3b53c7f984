#include "core/plugins/app_install.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/net/test_loop.h"
#include "core/plugins/app_stage.h"
#include "core/updater/archive_fixture.h"
#include "core/updater/release_fixture.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"
#include "core/util/test_scratch.h"

namespace zanvel::plugins::app_install {
namespace {

using net::testing::TestLoop;
using Member = updater::ArchiveMember;

std::string program_of(std::string_view version) { return "#!/bin/sh\necho " + std::string(version) + "\n"; }

// The install's file-system steps still to go before the process kills itself.
int steps_before_kill = 0;
void kill_when_due(std::string_view) {
  if (--steps_before_kill == 0) ::kill(::getpid(), SIGKILL);
}

class AppInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.http = &client_;
    context_.environment.home = home_.path();
    context_.release_key = signer_.public_key();
    context_.platform = StorePlatform::LinuxX86_64;
  }
  void TearDown() override { loop_.halt(); }

  // The companion app's listing, its package and the package's signature served from files.
  Listing publish(std::string version, std::string signature_override = {}) {
    const std::string package =
        updater::release_archive({{"zanvel-chat-" + version + "/zanvel-chat", Member::Kind::File, program_of(version), 0755},
                                  {"zanvel-chat-" + version + "/resources/server.asar", Member::Kind::File, "a", 0644}})
            .value();
    const auto file = store_.write("zanvel-chat-" + version + ".tar.gz", package);
    store_.write("zanvel-chat-" + version + ".tar.gz.sig",
                 signature_override.empty() ? signer_.sign(package) : signature_override);
    Listing listing;
    listing.id = "zanvel-agents";
    listing.name = "Zanvel Chat";
    listing.version = std::move(version);
    listing.app = "Zanvel Chat.app";
    listing.downloads = DownloadMap{{"linux-x86_64", {"file://" + file.string(), util::sha256_hex(package), std::nullopt}}};
    return listing;
  }

  std::expected<void, PluginError> install(const Listing& listing) { return loop_.run(install_app(context_, listing)); }

  TestLoop loop_;
  http::Client client_{loop_.executor()};
  util::testing::ScratchDir home_;
  util::testing::ScratchDir store_;
  updater::Ed25519KeyPair signer_ = updater::throwaway_key_pair().value();
  AppInstallContext context_;
};

TEST_F(AppInstallTest, PackageLandsInTheUsersLibWithVersionAndLauncher) {
  const Listing first = publish("1.4.0");
  ASSERT_TRUE(install(first).has_value());
  const auto folder = home_ / ".local/lib/zanvel-agents";
  EXPECT_EQ(find_installed_app(first, context_.platform, context_.environment), folder / "zanvel-chat");
  EXPECT_EQ(util::read_whole_file(folder / "VERSION").value(), "1.4.0\n");
  EXPECT_EQ(util::read_whole_file(home_ / ".local/share/applications/zanvel-chat.desktop").value(),
            "[Desktop Entry]\nType=Application\nName=Zanvel Chat\nExec=\"" + (folder / "zanvel-chat").string() +
                "\" %u\nMimeType=x-scheme-handler/zanvel-chat;\nTerminal=false\nCategories=Development;\n"
                "StartupWMClass=zanvel-chat\n");

  ASSERT_TRUE(install(publish("1.5.0")).has_value());
  EXPECT_EQ(util::read_whole_file(folder / "VERSION").value(), "1.5.0\n");
  for (const auto& entry : std::filesystem::directory_iterator(home_ / ".local/lib")) {
    EXPECT_EQ(entry.path().filename(), "zanvel-agents");
  }
}

TEST_F(AppInstallTest, RefusalsInstallNothing) {
  Listing slash = publish("1.4.0");
  slash.version = "1/2";
  Listing mac = publish("1.4.0");
  const std::string package = util::read_whole_file(store_ / "zanvel-chat-1.4.0.tar.gz").value();
  struct Case {
    std::string name;
    Listing listing;
    std::function<void(AppInstallContext&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"63-byte signature", publish("1.6.0", std::string(63, 's')), {},
       "signature verification failed: artifact Ed25519 signature invalid: expected 64-byte Ed25519 signature, got 63 bytes"},
      {"other signer", publish("1.7.0", updater::throwaway_key_pair().value().sign(package)), {},
       "signature verification failed: artifact Ed25519 signature invalid: Ed25519 signature verification failed"},
      {"no key", publish("1.4.0"), [](AppInstallContext& c) { c.release_key.reset(); },
       "signature verification failed: embedded release public key is missing"},
      {"macOS", mac, [](AppInstallContext& c) { c.platform = StorePlatform::MacosArm64; },
       "zanvel-agents has no download for this system (macos-arm64)"},
      {"no home", publish("1.4.0"), [](AppInstallContext& c) { c.environment.home.reset(); },
       "could not install zanvel-agents: HOME is not set"},
      {"bad version", slash, {}, "invalid plugin identifier or version: 1/2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppInstallContext saved = context_;
    if (c.change) c.change(context_);
    const auto installed = install(c.listing);
    context_ = saved;
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().to_string(), c.message);
    EXPECT_FALSE(std::filesystem::exists(home_ / ".local/lib/zanvel-agents"));
  }
}

TEST_F(AppInstallTest, APackageInstallChecksTheIdBeforeFormingAPath) {
  Listing listing = publish("1.4.0");
  const std::string package = util::read_whole_file(store_ / "zanvel-chat-1.4.0.tar.gz").value();
  home_.write("victim.txt", "mine");
  for (const char* id : {"../../victim.txt", "..", ""}) {
    listing.id = id;
    const auto installed = install_from_package(context_, listing, package);
    ASSERT_FALSE(installed.has_value()) << id;
    EXPECT_EQ(installed.error().kind, PluginErrorKind::InvalidIdentifier);
  }
  EXPECT_EQ(util::read_whole_file(home_ / "victim.txt").value(), "mine");
  EXPECT_EQ(util::testing::names_in(home_.path()), (std::set<std::string>{"victim.txt"}));
}

TEST_F(AppInstallTest, AKillAfterAnyStepLeavesOneWholeVersionAndTheNextRunNoLeftovers) {
  const Listing first = publish("1.0.0");
  ASSERT_TRUE(install(first).has_value());
  const Listing next = publish("2.0.0");
  const std::string package = util::read_whole_file(store_ / "zanvel-chat-2.0.0.tar.gz").value();
  const auto lib = home_ / ".local/lib";
  bool finished = false;
  for (int step = 1; !finished && step < 100; ++step) {
    SCOPED_TRACE("killed after step " + std::to_string(step));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      steps_before_kill = step;
      app_stage::observe_steps(kill_when_due);
      ::_exit(install_from_package(context_, next, package).has_value() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    finished = WIFEXITED(status);
    if (finished) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }

    const auto program = find_installed_app(next, context_.platform, context_.environment);
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(::access(program->c_str(), X_OK), 0);
    const std::string version = util::testing::file_text(lib / "zanvel-agents/VERSION");
    ASSERT_TRUE(version == "1.0.0\n" || version == "2.0.0\n") << version;
    EXPECT_EQ(util::testing::file_text(*program), program_of(version.substr(0, 5)));
    EXPECT_TRUE(std::filesystem::is_regular_file(lib / "zanvel-agents/resources/server.asar"));

    app_stage::remove_install_leftovers(lib);
    EXPECT_EQ(util::testing::names_in(lib), (std::set<std::string>{"zanvel-agents"}));
    if (!finished) {
      ASSERT_TRUE(install(first).has_value());
    }
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(util::testing::file_text(lib / "zanvel-agents/VERSION"), "2.0.0\n");
}

TEST(DesktopEntry, ExecQuotesThePathAndAnOwnEntryIsRepointed) {
  EXPECT_EQ(desktop_exec("/home/a b/$x\"y`z\\w%/zanvel-chat"),
            "\"/home/a b/\\\\$x\\\\\"y\\\\`z\\\\\\\\w%%/zanvel-chat\" %u");
  util::testing::ScratchDir home;
  home.write(".local/share/applications/zanvel-chat.desktop", "[Desktop Entry]\nName=Own\nExec=zanvel-chat %U\n");
  Listing listing;
  listing.id = "zanvel-agents";
  write_desktop_entry(listing, "/opt/app", launcher_name(listing), home.path());
  EXPECT_EQ(util::read_whole_file(home / ".local/share/applications/zanvel-chat.desktop").value(),
            "[Desktop Entry]\nName=Own\nExec=\"/opt/app/zanvel-chat\" %U\n");
  listing.id = "../evil";
  write_desktop_entry(listing, "/opt/app", launcher_name(listing), home.path());
  EXPECT_FALSE(std::filesystem::exists(home / ".local/share/evil.desktop"));
}

}  // namespace
}  // namespace zanvel::plugins::app_install
