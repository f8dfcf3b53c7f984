#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "core/cloud_coding/key.h"
#include "core/cloud_coding/models_json.h"
#include "core/cloud_coding/registration.h"
#include "core/util/read_file.h"
#include "core/util/test_scratch.h"

namespace zanvel::cloud_coding {
namespace {

std::string read(const std::filesystem::path& path) { return util::read_whole_file(path).value(); }

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(CodingKeyTest, AFreshKeyIs64LowerHexOwnerOnlyAndReadBackUnchanged) {
  util::testing::ScratchDir profile;
  auto made = key::load_or_create(profile.path());
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->size(), 64u);
  EXPECT_EQ(made->find_first_not_of("0123456789abcdef"), std::string::npos);
  const auto path = key::key_path(profile.path());
  EXPECT_EQ(read(path), *made);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(key::load_or_create(profile.path()).value(), *made);
}

TEST(CodingKeyTest, StoredTextIsTrimmedAndKeptOrReplacedWhenItIsNoKey) {
  const std::string upper(64, 'A');
  struct Case {
    std::string stored;
    bool kept;
  };
  const Case cases[] = {
      {"  " + upper + "\n", true},
      {std::string(64, 'f') + "\r\n", true},
      {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},
      {std::string(63, 'a') + "g", false},
      {"", false},
  };
  for (const Case& c : cases) {
    util::testing::ScratchDir profile;
    const auto path = profile.write(".zanvel/cloud-coding.key", c.stored);
    ::chmod(path.c_str(), 0600);
    auto loaded = key::load_or_create(profile.path());
    ASSERT_TRUE(loaded);
    if (c.kept) {
      EXPECT_EQ(*loaded, std::string(c.stored.substr(c.stored.find_first_not_of(' '), 64)));
      EXPECT_EQ(read(path), c.stored) << "a kept key file is not rewritten";
    } else {
      EXPECT_TRUE(key::is_key_text(*loaded));
      EXPECT_EQ(read(path), *loaded);
    }
  }
}

TEST(CodingKeyTest, AKeyOthersCanReadIsReplacedByAnOwnerOnlyOne) {
  util::testing::ScratchDir profile;
  const std::string exposed(64, 'b');
  const auto path = profile.write(".zanvel/cloud-coding.key", exposed);
  ::chmod(path.c_str(), 0644);
  auto loaded = key::load_or_create(profile.path());
  ASSERT_TRUE(loaded);
  EXPECT_NE(*loaded, exposed);
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(ProviderEntryTest, TheEntryPointsAtThePortCarriesNoKeyAndKeepsDecimalCosts) {
  const std::string expected = R"json({
  "api": "google-generative-ai",
  "baseUrl": "http://127.0.0.1:47219/v1beta",
  "models": [
    {
      "contextWindow": 1048576,
      "cost": {
        "cacheRead": 0,
        "cacheWrite": 0,
        "input": 3.0,
        "output": 15.0
      },
      "id": "gemini-4-neon",
      "input": [
        "text",
        "image"
      ],
      "maxTokens": 65536,
      "name": "Gemini 4 Neon (Zanvel Cloud)",
      "reasoning": true
    },
    {
      "contextWindow": 1048576,
      "cost": {
        "cacheRead": 0,
        "cacheWrite": 0,
        "input": 1.5,
        "output": 7.5
      },
      "id": "gemini-4-hydrogen",
      "input": [
        "text",
        "image"
      ],
      "maxTokens": 65536,
      "name": "Gemini 4 Hydrogen (Zanvel Cloud)",
      "reasoning": true
    }
  ]
}
)json";
  util::testing::ScratchDir folder;
  const auto path = folder / "models.json";
  ASSERT_TRUE(models_json::write_document(path, models_json::provider_entry(47219)));
  EXPECT_EQ(read(path), expected);
}

TEST(ModelsMergeTest, MergeAndRemovalKeepEveryOtherProviderAndTopLevelKey) {
  util::testing::ScratchDir folder;
  const auto path = folder.write("agent/models.json",
                                 R"({"theme":"dark","providers":{"ollama":{"baseUrl":"http://localhost:11434/v1","apiKey":"abcdef","api":"openai-completions"}}})");
  auto added = models_json::merge(path, models_json::provider_entry(5000));
  ASSERT_TRUE(added);
  EXPECT_FALSE(*added);
  auto again = models_json::merge(path, models_json::provider_entry(5001));
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again);
  const Json merged = Json::parse(read(path));
  EXPECT_EQ(merged["theme"], "dark");
  EXPECT_EQ(merged["providers"]["ollama"]["apiKey"], "abcdef");
  EXPECT_EQ(merged["providers"]["zanvel-cloud"]["baseUrl"], "http://127.0.0.1:5001/v1beta");
  EXPECT_FALSE(merged["providers"]["zanvel-cloud"].contains("apiKey"));
  auto removed = models_json::merge(path, std::nullopt);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  EXPECT_EQ(read(path),
            "{\n  \"providers\": {\n    \"ollama\": {\n      \"api\": \"openai-completions\",\n      \"apiKey\": \"abcdef\",\n"
            "      \"baseUrl\": \"http://localhost:11434/v1\"\n    }\n  },\n  \"theme\": \"dark\"\n}\n");
}

TEST(ModelsMergeTest, AMissingFileOrProvidersStartEmpty) {
  util::testing::ScratchDir folder;
  const auto fresh = folder / "a" / "b" / "models.json";
  ASSERT_TRUE(models_json::merge(fresh, models_json::provider_entry(1)));
  const Json created = Json::parse(read(fresh));
  EXPECT_EQ(created.size(), 1u);
  EXPECT_EQ(created["providers"].size(), 1u);
  const auto bare = folder.write("bare.json", R"({"x":1})");
  ASSERT_TRUE(models_json::merge(bare, std::nullopt));
  EXPECT_EQ(Json::parse(read(bare)), Json::parse(R"({"providers":{},"x":1})"));
}

TEST(ModelsMergeTest, UnusableFilesGiveTheirErrorAndStayAsTheyWere) {
  struct Case {
    const char* text;
    const char* message_start;
  };
  const Case cases[] = {
      {"[1,2]", "Expected a JSON object in "},
      {R"({"providers":"none"})", "Expected a JSON object in "},
      {R"({"providers":)", "Could not parse "},
  };
  for (const Case& c : cases) {
    util::testing::ScratchDir folder;
    const auto path = folder.write("models.json", c.text);
    auto merged = models_json::merge(path, models_json::provider_entry(1));
    ASSERT_FALSE(merged) << c.text;
    EXPECT_TRUE(merged.error().message().starts_with(std::string(c.message_start) + path.string())) << merged.error().message();
    EXPECT_EQ(read(path), c.text);
  }
}

TEST(RegistrationRecordTest, MembersOfOtherFoldersStayAndAnEmptyRecordDeletesTheFile) {
  util::testing::ScratchDir home;
  EXPECT_EQ(registration::read(home.path()).value(), Json::object());
  home.write("cloud-coding-registration.json", R"({"/other":{},"/mine":{}})");
  Json record = registration::read(home.path()).value();
  record.erase("/mine");
  ASSERT_TRUE(registration::write(home.path(), record));
  EXPECT_EQ(read(registration::record_path(home.path())), "{\n  \"/other\": {}\n}\n");
  ASSERT_TRUE(registration::write(home.path(), Json::object()));
  EXPECT_FALSE(std::filesystem::exists(registration::record_path(home.path())));
  EXPECT_TRUE(registration::write(home.path(), Json::object())) << "a missing file is no error";
}

TEST(RegistrationRecordTest, ARecordThatDoesNotReadIsAParseError) {
  for (const char* text : {"{", "[]", "\"x\""}) {
    util::testing::ScratchDir home;
    home.write("cloud-coding-registration.json", text);
    auto record = registration::read(home.path());
    ASSERT_FALSE(record) << text;
    EXPECT_TRUE(record.error().message().starts_with("Could not parse " + registration::record_path(home.path()).string()));
  }
}

TEST(AgentConfigTest, OnlyAnExistingRegularFileOfTheCasualAgentCounts) {
  util::testing::ScratchDir base;
  EXPECT_EQ(agent_config_exists(base.path(), "models.json"), std::nullopt);
  base.folder(".zanvel/agents/casual/models.json");
  EXPECT_EQ(agent_config_exists(base.path(), "models.json"), std::nullopt) << "a folder";
  const auto file = base.write(".zanvel/agents/casual/auth.json", "{}");
  EXPECT_EQ(agent_config_exists(base.path(), "auth.json"), file);
  std::filesystem::create_symlink(file, base / ".zanvel/agents/casual/linked.json");
  EXPECT_EQ(agent_config_exists(base.path(), "linked.json"), std::nullopt) << "a link";
}

}  // namespace
}  // namespace zanvel::cloud_coding
