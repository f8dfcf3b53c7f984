#include "core/speech/sherpa_library.h"

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::speech {
namespace {

TEST(SherpaLibrary, OpensTheInstalledLibraryWithEveryEntryPoint) {
  auto lib = sherpa_library();
  ASSERT_TRUE(lib) << lib.error().message();
  EXPECT_NE((*lib)->offline_tts_generate_with_config, nullptr);
  EXPECT_NE((*lib)->destroy_generated_audio, nullptr);
}

TEST(SherpaLibrary, AMissingOrForeignFileIsALibraryError) {
  util::testing::ScratchDir dir;
  for (const auto& file : {dir / "libsherpa-onnx-c-api.so", dir.write("fake.so", "not a library")}) {
    auto lib = open_sherpa_library(file);
    ASSERT_FALSE(lib);
    EXPECT_EQ(lib.error().kind, SpeechErrorKind::Library);
    EXPECT_TRUE(lib.error().message().starts_with("speech library could not be loaded: ")) << lib.error().message();
  }
}

TEST(SherpaLibrary, ALibraryWithoutTheSpeechEntryPointsIsRefused) {
  auto lib = open_sherpa_library("libm.so.6");
  ASSERT_FALSE(lib);
  EXPECT_EQ(lib.error().kind, SpeechErrorKind::Library);
  EXPECT_NE(lib.error().message().find("has no version"), std::string::npos) << lib.error().message();
}

}  // namespace
}  // namespace zanvel::speech
