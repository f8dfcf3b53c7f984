#include "core/cloud_context/batch.h"

#include <gtest/gtest.h>

#include "core/cloud_context/records.h"
#include "core/json/writer.h"

namespace zanvel::cloud_context::batch {
namespace {

const std::string kKey(32, '\x01');

SyncChange upsert(std::string id, std::size_t data_bytes) {
  return {SyncChange::Kind::Upsert, std::move(id), std::string(data_bytes, 'd'), "f"};
}

std::vector<std::size_t> sizes(const std::vector<std::vector<SyncChange>>& batches) {
  std::vector<std::size_t> out;
  for (const auto& one : batches) out.push_back(one.size());
  return out;
}

TEST(CutBatches, AtMostFiveHundredChangesInListOrder) {
  std::vector<SyncChange> changes;
  for (int i = 0; i < 1201; ++i) changes.push_back(upsert("r" + std::to_string(i), 10));
  const auto batches = cut_batches(changes);
  EXPECT_EQ(sizes(batches), (std::vector<std::size_t>{500, 500, 201}));
  EXPECT_EQ(batches[1].front().id, "r500");
  EXPECT_EQ(batches[2].back().id, "r1200");
}

TEST(CutBatches, AChangeAboveTheByteBoundTravelsAlone) {
  const auto batches = cut_batches({upsert("a", 10), upsert("b", 10), upsert("huge", kMaxBatchBytes), upsert("c", 10)});
  ASSERT_EQ(sizes(batches), (std::vector<std::size_t>{2, 1, 1}));
  EXPECT_EQ(batches[1][0].id, "huge");
  EXPECT_EQ(batches[2][0].id, "c");
  // Two that fit together exactly at the bound share a batch.
  const std::size_t half = kMaxBatchBytes / 2 - 48 - 1;
  EXPECT_EQ(sizes(cut_batches({upsert("a", half), upsert("b", half)})), (std::vector<std::size_t>{2}));
  EXPECT_EQ(sizes(cut_batches({upsert("a", half + 1), upsert("b", half + 1)})), (std::vector<std::size_t>{1, 1}));
}

TEST(PlanChanges, UnchangedRecordsAreSkippedAndVanishedIdsDeletedInOrder) {
  const auto items = record_upserts({{"meta", nlohmann::json{{"sync", 1.5}}}, {"core", nlohmann::json{{"text", ""}}}});
  // Recorded ids sort before, between and after the items'; a changed fingerprint is an upsert.
  const std::map<std::string, std::string> hashes = {
      {"a", ""}, {"core", items[1].fingerprint}, {"meta", "stale"}, {"note:z", "x"}, {"note:a", ""}};
  auto changes = plan_changes(hashes, items, kKey, "alice");
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->size(), 4u);
  EXPECT_EQ((*changes)[0].id, "meta");
  EXPECT_EQ((*changes)[0].kind, SyncChange::Kind::Upsert);
  EXPECT_EQ(open_record(kKey, (*changes)[0].data, "alice|meta"), items[0].plaintext);
  for (std::size_t at = 1; at < 4; ++at) EXPECT_EQ((*changes)[at].kind, SyncChange::Kind::Delete);
  EXPECT_EQ((*changes)[1].id, "a");
  EXPECT_EQ((*changes)[2].id, "note:a");
  EXPECT_EQ((*changes)[3].id, "note:z");
  EXPECT_EQ(sync_body({(*changes)[2], {SyncChange::Kind::Upsert, "meta", "DATA", "f"}}),
            R"({"deletes":["note:a"],"upserts":[{"data":"DATA","id":"meta"}]})");
  EXPECT_FALSE(plan_changes({}, items, "short", "alice"));
}

TEST(UpsertJson, DeleteAfterOnlyWhenTheChangeHasOne) {
  SyncChange change{SyncChange::Kind::Upsert, "note:a", "DATA", "f"};
  EXPECT_EQ(json::write_compact(upsert_json(change)), R"({"data":"DATA","id":"note:a"})");
  change.delete_after = -1766800000;
  EXPECT_EQ(json::write_compact(upsert_json(change)), R"({"data":"DATA","deleteAfter":-1766800000,"id":"note:a"})");
}

}  // namespace
}  // namespace zanvel::cloud_context::batch
