#include "core/memory/recall_tool.h"

#include <gtest/gtest.h>

#include "core/capture/store.h"
#include "core/memory/repo.h"
#include "core/util/test_scratch.h"

namespace zanvel::memory::query {
namespace {

TEST(RecallTool, SearchesTheMemoryAndTheActivityOfTheHome) {
  util::testing::ScratchDir home;
  auto store = repo::open_memory_store(home.path());
  store::remember(*store, "fact", "Brews coffee with a moka pot", std::nullopt, false);
  capture::store::open(home.path()).value();
  const auto all = recall(*store, {{"query", "moka"}, {"days", 7.9}});
  EXPECT_EQ(all["memories"].size(), 1u);
  EXPECT_TRUE(all.contains("snapshots"));
  EXPECT_EQ(recall(*store, {{"query", "moka"}, {"scope", " Memory "}, {"days", -5}}).size(), 1u);
  EXPECT_EQ(recall(*store, nlohmann::json::array())["memories"].size(), 1u);  // not an object: empty query
}

TEST(RecallTool, WithoutAHomeFolderAnswersFromTheMemoryAlone) {
  util::testing::ScratchDir dir;
  MemoryStore loose(dir / "gone" / "memory");
  EXPECT_EQ(recall(loose, {{"query", "x"}, {"scope", "recent"}}), (nlohmann::json{{"activity", nlohmann::json::array()}}));
  EXPECT_EQ(recall(loose, {{"scope", "summary"}}), (nlohmann::json{{"summaries", nlohmann::json::array()}}));
  EXPECT_EQ(recall(loose, {{"query", "*"}}), (nlohmann::json{{"memories", nlohmann::json::array()}}));
}

}  // namespace
}  // namespace zanvel::memory::query
