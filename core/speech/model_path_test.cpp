#include "core/speech/model_path.h"

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::speech {
namespace {

namespace fs = std::filesystem;

TEST(ModelPath, PassesUtf8PathsAndRefusesInvalidBytesAndNul) {
  auto converted = model_file("/models/kokoro-en-v0_19", "voices.bin");
  ASSERT_TRUE(converted);
  EXPECT_EQ(*converted, "/models/kokoro-en-v0_19/voices.bin");
  EXPECT_TRUE(model_path_to_c("/models/Zoë"));
  for (const fs::path& bad : {fs::path("/models/\xff"), fs::path(std::string("/models/a\0b", 11))}) {
    auto refused = model_path_to_c(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "model path must be UTF-8 and contain no NUL");
  }
}

TEST(ModelPath, OnlyNonEmptyRegularFilesOrFoldersReachTheLibrary) {
  util::testing::ScratchDir dir;
  const fs::path model = dir.write("model.onnx", "weights");
  dir.link("linked.onnx", model);
  dir.write("empty.onnx", "");
  dir.folder("data");
  struct Row {
    const char* name;
    ModelEntry kind;
    bool accepted;
  };
  for (const Row& row : {Row{"model.onnx", ModelEntry::File, true}, Row{"linked.onnx", ModelEntry::File, true},
                         Row{"empty.onnx", ModelEntry::File, false}, Row{"absent.onnx", ModelEntry::File, false},
                         Row{"data", ModelEntry::File, false}, Row{"data", ModelEntry::Folder, true},
                         Row{"model.onnx", ModelEntry::Folder, false}}) {
    auto checked = check_model_entry((dir / row.name).string(), row.kind, kRecognizerName);
    EXPECT_EQ(checked.has_value(), row.accepted) << row.name;
    if (!checked) {
      EXPECT_EQ(checked.error().message(), "Parakeet model could not initialize");
    }
  }
}

}  // namespace
}  // namespace zanvel::speech
