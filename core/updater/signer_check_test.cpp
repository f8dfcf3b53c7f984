#include "core/updater/signer_check.h"

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::updater {
namespace {

// A minimal PE32+ image: MZ header, PE signature, file header, optional header with five data
// directories; `certificates` bytes in the security directory.
std::string pe_image(std::uint32_t certificates) {
  std::string image(0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3c] = 0x80;
  image.replace(0x80, 4, std::string("PE\0\0", 4));
  const std::size_t optional = 0x80 + 24;
  image[optional] = 0x0b;
  image[optional + 1] = 0x02;
  image[optional + 108] = 5;  // NumberOfRvaAndSizes
  const std::size_t security = optional + 112 + 4 * 8;
  for (int i = 0; i < 4; ++i) image[security + 4 + i] = static_cast<char>((certificates >> (8 * i)) & 0xff);
  return image;
}

TEST(SignerCheck, NothingPassesAndTheStagedSetupGoesOnFailure) {
  struct Case {
    const char* label;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"MZ only", "MZ", "Authenticode verification failed: WinVerifyTrust failed (0x800b0100)"},
      {"unsigned image", pe_image(0), "Authenticode verification failed: WinVerifyTrust failed (0x800b0100)"},
      {"signed image", pe_image(0x100), "Authenticode verification failed: WinVerifyTrust failed (0x800b0109)"},
  };
  for (const Case& c : cases) {
    util::testing::ScratchDir scratch;
    StagedRelease staged;
    staged.candidate.version.text = "0.1.8";
    staged.candidate.platform = {TargetOs::windows, TargetArch::x86_64};
    staged.path = scratch.write("ZanvelSetup.exe", c.bytes);
    scratch.write("pending.json", "{}");
    auto checked = check_setup_publisher(staged, kExpectedPublisher);
    ASSERT_FALSE(checked) << c.label;
    EXPECT_EQ(checked.error().message(), c.message) << c.label;
    EXPECT_FALSE(std::filesystem::exists(staged.path)) << c.label;
    EXPECT_TRUE(std::filesystem::exists(scratch / "pending.json")) << c.label;
  }
}

TEST(SignerCheck, ALinuxStageIsRefusedAndKept) {
  util::testing::ScratchDir scratch;
  StagedRelease staged;
  staged.candidate.platform = {TargetOs::linux, TargetArch::x86_64};
  staged.path = scratch.write("zanvel.tar.gz", "x");
  auto checked = check_setup_publisher(staged, kExpectedPublisher);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "install failed at " + staged.path.string() +
                                           ": refusing non-Windows release 'linux-x86_64' for Windows setup");
  EXPECT_TRUE(std::filesystem::exists(staged.path));
}

}  // namespace
}  // namespace zanvel::updater
