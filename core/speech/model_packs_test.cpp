#include "core/speech/model_packs.h"

#include <sys/stat.h>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/speech/pack_server_for_tests.h"
#include "core/util/held_scratch_folder.h"
#include "core/util/test_scratch.h"

namespace zanvel::speech {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::pack_for;
using testing::ReleaseHost;
using testing::tar_bz2;
using testing::tar_file;
using testing::tar_folder;
using testing::tar_hard_link;
using testing::tar_special;
using testing::TarEntry;
using util::testing::names_in;
using util::testing::ScopedEnv;
using util::testing::ScratchDir;

const std::string kModel = "tiny model bytes";

std::string folder_archive() {
  return tar_bz2({tar_folder("tiny-pack"), tar_file("tiny-pack/model.onnx", "weights"), tar_file("tiny-pack/tokens.txt", "a 0\n")});
}

std::set<std::string> temp_folders(const fs::path& cache) { return names_in(cache, ".tmp"); }

class PackEnsure : public ::testing::Test {
 protected:
  fs::path cache() const { return dir_ / "models"; }
  void SetUp() override { ASSERT_TRUE(prepare_model_cache(cache())); }

  ScratchDir dir_;
  ReleaseHost host_;
};

TEST_F(PackEnsure, DownloadsASingleFileOnceAndChecksItOnEveryLaterLoad) {
  const auto pack = pack_for("", "tiny.onnx", kModel);
  host_.serve("tiny.onnx", kModel);
  auto first = ensure_pack(pack, cache(), host_.source());
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, fs::absolute(cache() / "tiny.onnx"));
  EXPECT_EQ(util::testing::file_text(*first), kModel);
  EXPECT_TRUE(temp_folders(cache()).empty());

  ASSERT_TRUE(ensure_pack(pack, cache(), host_.source()));
  EXPECT_EQ(host_.requests(), 1);

  // A damaged file is reported, left as it is and not fetched again.
  std::ofstream(cache() / "tiny.onnx", std::ios::binary) << "short";
  auto damaged = ensure_pack(pack, cache(), host_.source());
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().message(), "downloaded model failed size or SHA-256 verification: tiny.onnx");
  EXPECT_EQ(util::testing::file_text(cache() / "tiny.onnx"), "short");
  EXPECT_EQ(host_.requests(), 1);
}

TEST_F(PackEnsure, ARelativeCacheIsResolvedAgainstTheCurrentFolder) {
  const auto pack = pack_for("", "tiny.onnx", kModel);
  host_.serve("tiny.onnx", kModel);
  util::testing::ScopedCurrentDir here(dir_.path());
  auto placed = ensure_pack(pack, "models", host_.source());
  ASSERT_TRUE(placed) << placed.error().message();
  EXPECT_EQ(*placed, dir_ / "models" / "tiny.onnx");
  EXPECT_TRUE(temp_folders(dir_ / "models").empty());
}

TEST_F(PackEnsure, UnpacksAFolderPackMarksItAndFindsItLater) {
  const std::string archive = folder_archive();
  const auto pack = pack_for("tiny-pack", "tiny-pack.tar.bz2", archive);
  host_.serve("tiny-pack.tar.bz2", archive);
  auto placed = ensure_pack(pack, cache(), host_.source());
  ASSERT_TRUE(placed) << placed.error().message();
  EXPECT_EQ(util::testing::file_text(*placed / "model.onnx"), "weights");
  EXPECT_TRUE(fs::is_regular_file(*placed / kUnpackedMarker));
  EXPECT_EQ(fs::last_write_time(*placed / "tokens.txt").time_since_epoch(),
            fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1'700'000'000}})
                .time_since_epoch());
  EXPECT_TRUE(temp_folders(cache()).empty());
  ASSERT_TRUE(ensure_pack(pack, cache(), host_.source()));
  EXPECT_EQ(host_.requests(), 1);
}

TEST_F(PackEnsure, AnUnmarkedFolderIsKeptAsideAndThePackFetchedAgain) {
  const std::string archive = folder_archive();
  const auto pack = pack_for("tiny-pack", "tiny-pack.tar.bz2", archive);
  host_.serve("tiny-pack.tar.bz2", archive);
  std::filesystem::create_directories(cache() / "tiny-pack");
  std::ofstream(cache() / "tiny-pack" / "model.onnx") << "half";
  auto placed = ensure_pack(pack, cache(), host_.source());
  ASSERT_TRUE(placed) << placed.error().message();
  EXPECT_EQ(util::testing::file_text(*placed / "model.onnx"), "weights");
  const auto aside = names_in(cache(), "tiny-pack.bad-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(util::testing::file_text(cache() / *aside.begin() / "model.onnx"), "half");
}

TEST_F(PackEnsure, ABodyOneByteOffFailsVerificationAndLeavesNoTemporaryFolder) {
  for (const std::string& body : {kModel.substr(1), kModel + "x"}) {
    const auto pack = pack_for("", "tiny.onnx", kModel);
    host_.serve("tiny.onnx", body);
    auto result = ensure_pack(pack, cache(), host_.source());
    ASSERT_FALSE(result) << body;
    EXPECT_EQ(result.error(), SpeechModelError::verification("tiny.onnx"));
    EXPECT_TRUE(temp_folders(cache()).empty());
    EXPECT_FALSE(fs::exists(cache() / "tiny.onnx"));
  }
}

TEST_F(PackEnsure, ScratchFoldersOfKilledLoadsGoAndThoseOfLiveLoadsStay) {
  auto live = util::HeldScratchFolder::create(cache(), ".tmp");
  ASSERT_TRUE(live) << live.error().message;
  std::ofstream(*live / "tiny.onnx.part") << "half";
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(10);
  const struct {
    const char* name;
    bool with_lock_file;
    bool old;
    bool kept;
  } cases[] = {
      {".tmpKiLLed", true, false, false},    // its load was killed: the lock is free
      {".tmpNoLock", false, true, false},    // killed before it took its lock
      {".tmpYoung1", false, false, true},    // its load may not have taken the lock yet
      {".tmpfolder2", true, true, true},     // not a scratch name
      {"tmpAbCdEf", true, true, true},
  };
  for (const auto& c : cases) {
    fs::create_directories(cache() / c.name / "sub");
    std::ofstream(cache() / c.name / "sub" / "partial.tar.bz2") << "part of a download";
    if (c.with_lock_file) std::ofstream(cache() / c.name / ".lock");
    if (c.old) fs::last_write_time(cache() / c.name, old);
  }
  const auto pack = pack_for("", "tiny.onnx", kModel);
  host_.serve("tiny.onnx", kModel);
  ASSERT_TRUE(ensure_pack(pack, cache(), host_.source()));
  for (const auto& c : cases) EXPECT_EQ(fs::exists(cache() / c.name), c.kept) << c.name;
  EXPECT_TRUE(fs::exists(*live / "tiny.onnx.part"));
}

TEST_F(PackEnsure, AMissingAssetIsADownloadError) {
  auto result = ensure_pack(pack_for("", "absent.onnx", kModel), cache(), host_.source());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SpeechErrorKind::Download);
  EXPECT_THAT(result.error().message(), StartsWith("model download: "));
  EXPECT_THAT(result.error().message(), HasSubstr("404"));
  EXPECT_TRUE(temp_folders(cache()).empty());
}

TEST_F(PackEnsure, AMoveThatLosesToAnotherLoadTakesItsResult) {
  const std::string archive = folder_archive();
  const auto pack = pack_for("tiny-pack", "tiny-pack.tar.bz2", archive);
  host_.serve("tiny-pack.tar.bz2", archive);
  // The other load finishes while this one downloads.
  host_.before_reply([folder = cache() / "tiny-pack"] {
    fs::create_directories(folder);
    std::ofstream(folder / "model.onnx") << "theirs";
    std::ofstream(folder / kUnpackedMarker) << "done";
  });
  auto placed = ensure_pack(pack, cache(), host_.source());
  ASSERT_TRUE(placed) << placed.error().message();
  EXPECT_EQ(util::testing::file_text(*placed / "model.onnx"), "theirs");
  EXPECT_TRUE(temp_folders(cache()).empty());
}

TEST_F(PackEnsure, RefusesLinkAndDeviceEntriesAndSkipsEntriesThatLeaveTheFolder) {
  struct Case {
    const char* what;
    std::vector<TarEntry> entries;
    const char* error;  // nullptr: unpacks
  };
  const std::vector<Case> cases = {
      {"symbolic link", {tar_folder("tiny-pack"), tar_special("tiny-pack/model.onnx", AE_IFLNK, "/etc/passwd")}, "a symbolic link"},
      {"hard link", {tar_file("tiny-pack/a", "x"), tar_hard_link("tiny-pack/model.onnx", "tiny-pack/a")}, "a hard link"},
      {"device", {tar_special("tiny-pack/model.onnx", AE_IFCHR)}, "a device"},
      {"fifo", {tar_special("tiny-pack/model.onnx", AE_IFIFO)}, "a special file"},
      {"escape", {tar_file("tiny-pack/model.onnx", "weights"), tar_file("../escaped.txt", "out"), tar_file("/tmp/zanvel-absolute", "out")}, nullptr},
      {"no pack folder", {tar_file("other/model.onnx", "weights")}, "the archive holds no folder \"tiny-pack\""},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.what);
    const std::string archive = tar_bz2(item.entries);
    const auto pack = pack_for("tiny-pack", "tiny-pack.tar.bz2", archive);
    host_.serve("tiny-pack.tar.bz2", archive);
    auto result = ensure_pack(pack, cache(), host_.source());
    EXPECT_TRUE(temp_folders(cache()).empty());
    EXPECT_FALSE(fs::exists(dir_ / "escaped.txt"));
    EXPECT_FALSE(fs::exists(cache() / "escaped.txt"));
    EXPECT_FALSE(fs::exists("/tmp/zanvel-absolute"));
    if (!item.error) {
      ASSERT_TRUE(result) << result.error().message();
      fs::remove_all(cache() / "tiny-pack");
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SpeechErrorKind::CacheIo);
    EXPECT_THAT(result.error().message(), HasSubstr(item.error));
    EXPECT_FALSE(fs::exists(cache() / "tiny-pack"));
  }
}

TEST(ModelCache, IsOwnerOnlyAndLiesInTheUsersCacheFolder) {
  ScratchDir dir;
  const fs::path cache = dir / "cache" / "zanvel" / "models";
  ASSERT_TRUE(prepare_model_cache(cache));
  for (const fs::path& folder : {cache, cache.parent_path(), cache.parent_path().parent_path()}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  ::chmod(cache.c_str(), 0755);
  ASSERT_TRUE(prepare_model_cache(cache));
  struct stat info {};
  ::stat(cache.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  {
    ScopedEnv xdg("XDG_CACHE_HOME", (dir / "xdg").string());
    EXPECT_EQ(default_model_cache(), dir / "xdg" / "zanvel" / "models");
  }
  ScopedEnv relative("XDG_CACHE_HOME", "relative");
  ScopedEnv home("HOME", dir.path().string());
  EXPECT_EQ(default_model_cache(), dir / ".cache" / "zanvel" / "models");
}

TEST(ModelCatalogue, HoldsTheThreePacksInLoadOrder) {
  EXPECT_EQ(recognizer_pack().folder, "sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8");
  EXPECT_EQ(synthesizer_pack().file, "kokoro-en-v0_19.tar.bz2");
  EXPECT_EQ(detector_pack().folder, "");
  EXPECT_EQ(detector_pack().size, 643'854u);
  EXPECT_THAT(release_pack_source().base_url, ::testing::EndsWith("/"));
}

TEST(ModelCatalogue, TheMissingModelIsTheFirstPackNotInPlaceAndNoneOnceAllAre) {
  ScratchDir dir;
  const auto& packs = catalogue();
  EXPECT_EQ(models::missing_asr_model(dir.path()), pack_target(packs[0], dir.path())) << "an empty folder";
  for (const auto& pack : packs) {
    const fs::path target = pack_target(pack, dir.path());
    if (pack.folder.empty()) {
      fs::create_directories(target);
      EXPECT_EQ(models::missing_asr_model(dir.path()), target) << "a folder where the file belongs";
      fs::remove(target);
      std::ofstream(target) << kModel;
    } else {
      fs::create_directories(target);
      std::ofstream(target / kUnpackedMarker) << "";
    }
  }
  EXPECT_EQ(models::missing_asr_model(dir.path()), std::nullopt);
  fs::remove(pack_target(packs[1], dir.path()) / kUnpackedMarker);
  EXPECT_EQ(models::missing_asr_model(dir.path()), pack_target(packs[1], dir.path())) << "an unfinished unpack";
}

}  // namespace
}  // namespace zanvel::speech
