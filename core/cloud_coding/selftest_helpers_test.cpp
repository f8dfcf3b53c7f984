#include "core/cloud_coding/selftest_helpers.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::cloud_coding::selftest_helpers {
namespace {

using runtime::testing::run_bounded;

TEST(VekEnvironmentTest, EveryAgentVariableOfOursStaysOutAndTheAgentFolderGoesIn) {
  std::vector<std::string> ours = {"PATH=/bin",   "PI_TOKEN=1", "PIX=2",        "VEK_CODING_AGENT_DIR=/mine",
                                   "VEKX=3",      "SENPI_A=1",  "SENPIA=1",     "HOME=/h",
                                   "PI_=4",       "VEK_=5",     "XVEK_A=6"};
  std::vector<char*> environment;
  for (std::string& entry : ours) environment.push_back(entry.data());
  environment.push_back(nullptr);
  EXPECT_EQ(vek_environment(environment.data(), "/r/vek-engine"),
            (std::vector<std::string>{"PATH=/bin", "PIX=2", "VEKX=3", "SENPIA=1", "HOME=/h", "XVEK_A=6",
                                      "VEK_CODING_AGENT_DIR=/r/vek-engine"}));
}

class RunVekTest : public runtime::testing::RuntimeFixture {
 protected:
  // A stand-in for vek: a shell script with `body`.
  std::filesystem::path fake_vek(const std::string& body) {
    const auto path = folder_.write("bin/vek", "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Runs run_vek and gives (printed line, all_passed).
  std::pair<std::string, bool> run(std::optional<Json> entry) {
    bool all_passed = true;
    ::testing::internal::CaptureStdout();
    auto ran = run_bounded(*runtime_, run_vek(folder_ / "register", std::move(entry), "the-key", 4242, all_passed));
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ran);
    return {printed, all_passed};
  }

  static Json entry() {
    Json value = Json::object();
    value["api"] = "google-generative-ai";
    value["baseUrl"] = "http://127.0.0.1:47219/v1beta";
    return value;
  }

  util::testing::ScratchDir folder_;
};

TEST_F(RunVekTest, VekSeesOnlyItsPrivateFolderPointedAtTheTestPortAndAnOkPasses) {
  std::filesystem::create_directories(folder_ / "register");
  util::testing::ScopedEnv leak("PI_LEAK", "1");
  util::testing::ScopedEnv bin("ZANVEL_VEK_BIN", fake_vek(R"(
[ "$1 $2 $3 $4" = "-p --model zanvel-cloud/gemini-4-neon Reply with the single word OK." ] || exit 5
[ -z "$PI_LEAK" ] || exit 6
[ "$PWD" = ")" + (folder_ / "register").string() + R"(" ] || exit 7
grep -q '"baseUrl":"http://127.0.0.1:4242/v1beta"' "$VEK_CODING_AGENT_DIR/models.json" || exit 8
grep -q '{"zanvel-cloud":{"key":"the-key","type":"api_key"}}' "$VEK_CODING_AGENT_DIR/auth.json" || exit 9
echo "Sure: ok."
)").string());
  const auto [printed, passed] = run(entry());
  EXPECT_EQ(printed, "ok vek answers on zanvel-cloud/gemini-4-neon\n");
  EXPECT_TRUE(passed);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "register" / "vek-engine" / "models.json"));
}

TEST_F(RunVekTest, AFailingVekShowsTheLast800CharactersOfItsErrorsAndFails) {
  std::filesystem::create_directories(folder_ / "register");
  util::testing::ScopedEnv bin("ZANVEL_VEK_BIN",
                               fake_vek("printf 'START%01000dEND' 0 >&2\nexit 3\n").string());
  ::testing::internal::CaptureStderr();
  const auto [printed, passed] = run(entry());
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "FAIL vek answers on zanvel-cloud/gemini-4-neon\n");
  EXPECT_FALSE(passed);
  EXPECT_EQ(errors, std::string(797, '0') + "END\n");
}

TEST_F(RunVekTest, AnAnswerWithoutOkFailsAndNoProviderEntryOnlySkips) {
  std::filesystem::create_directories(folder_ / "register");
  util::testing::ScopedEnv bin("ZANVEL_VEK_BIN", fake_vek("echo 'O K'\n").string());
  EXPECT_EQ(run(entry()), std::make_pair(std::string("FAIL vek answers on zanvel-cloud/gemini-4-neon\n"), false));
  EXPECT_EQ(run(std::nullopt), std::make_pair(std::string("skip vek run: no vek installed\n"), true));
}

}  // namespace
}  // namespace zanvel::cloud_coding::selftest_helpers
