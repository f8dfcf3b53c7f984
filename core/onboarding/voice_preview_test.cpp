#include "core/onboarding/voice_preview.h"

#include <gtest/gtest.h>

#include "core/util/base64.h"

namespace zanvel::onboarding {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& out, std::uint64_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
void put64(Bytes& out, std::uint64_t value) {
  put32(out, value >> 32);
  put32(out, value & 0xffffffffu);
}
Bytes box(std::string_view type, const Bytes& payload) {
  Bytes out;
  put32(out, payload.size() + 8);
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
Bytes mvhd_v0(std::uint32_t timescale, std::uint32_t duration) {
  Bytes payload(12, 0);
  put32(payload, timescale);
  put32(payload, duration);
  return box("mvhd", payload);
}
Bytes mvhd_v1(std::uint32_t timescale, std::uint64_t duration) {
  Bytes payload(20, 0);
  payload[0] = 1;
  put32(payload, timescale);
  put64(payload, duration);
  return box("mvhd", payload);
}
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
const Bytes kFtyp = box("ftyp", Bytes{'M', '4', 'A', ' '});
const Bytes kMdat = box("mdat", Bytes(100, 7));

TEST(M4aSummary, ReadsTheMovieHeaderAndMediaBytes) {
  auto v0 = m4a_summary(join({kFtyp, box("moov", mvhd_v0(1000, 2500)), kMdat}));
  ASSERT_TRUE(v0.has_value());
  EXPECT_DOUBLE_EQ(v0->seconds, 2.5);
  EXPECT_EQ(v0->media_bytes, 100u);
  auto v1 = m4a_summary(join({kFtyp, kMdat, box("moov", join({box("trak", {}), mvhd_v1(10, 15)})), kMdat}));
  ASSERT_TRUE(v1.has_value());
  EXPECT_DOUBLE_EQ(v1->seconds, 1.5);
  EXPECT_EQ(v1->media_bytes, 200u);
}

TEST(M4aSummary, RefusesWhatIsNoUsableFile) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes short_box = kFtyp;
  put32(short_box, 4);
  short_box.insert(short_box.end(), {'f', 'r', 'e', 'e'});
  Bytes past_end = kFtyp;
  put32(past_end, 64);
  past_end.insert(past_end.end(), {'f', 'r', 'e', 'e'});
  const std::vector<Case> cases = {
      {"no ftyp", join({box("moov", mvhd_v0(1000, 2000)), kMdat})},
      {"empty mdat", join({kFtyp, box("moov", mvhd_v0(1000, 2000)), box("mdat", {})})},
      {"no moov", join({kFtyp, kMdat})},
      {"timescale 0", join({kFtyp, box("moov", mvhd_v0(0, 2000)), kMdat})},
      {"version 2", join({kFtyp, box("moov", [] { auto b = mvhd_v0(1, 1); b[8] = 2; return b; }()), kMdat})},
      {"short mvhd", join({kFtyp, box("moov", box("mvhd", Bytes(10, 0))), kMdat})},
      {"second moov without mvhd", join({kFtyp, box("moov", mvhd_v0(1000, 2000)), kMdat, box("moov", {})})},
      {"box below 8", short_box},
      {"box past the end", past_end},
  };
  for (const Case& c : cases) EXPECT_FALSE(m4a_summary(c.bytes).has_value()) << c.name;
}

TEST(M4aSummary, SizeZeroRunsToTheEndAndSizeOneReadsSixtyFourBits) {
  Bytes rest_is_mdat = join({kFtyp, box("moov", mvhd_v0(1000, 2000))});
  put32(rest_is_mdat, 0);
  rest_is_mdat.insert(rest_is_mdat.end(), {'m', 'd', 'a', 't'});
  rest_is_mdat.insert(rest_is_mdat.end(), 50, 1);
  rest_is_mdat.insert(rest_is_mdat.end(), kMdat.begin(), kMdat.end());
  auto zero = m4a_summary(rest_is_mdat);
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(zero->media_bytes, 50u + kMdat.size());

  Bytes large = join({kFtyp, box("moov", mvhd_v0(1000, 2000))});
  put32(large, 1);
  large.insert(large.end(), {'m', 'd', 'a', 't'});
  put64(large, 16 + 40);
  large.insert(large.end(), 40, 3);
  auto sixty_four = m4a_summary(large);
  ASSERT_TRUE(sixty_four.has_value());
  EXPECT_EQ(sixty_four->media_bytes, 40u);
}

TEST(VoicePreviews, EveryClipIsAnM4aLongerThanASecond) {
  const auto previews = voice_previews();
  ASSERT_EQ(previews.size(), 6u);
  const std::vector<std::string_view> ids = {"Aoede", "Kore", "Leda", "Puck", "Charon", "Fenrir"};
  for (std::size_t i = 0; i < previews.size(); ++i) {
    EXPECT_EQ(previews[i].id, ids[i]);
    EXPECT_EQ(previews[i].name, ids[i]);
    auto summary = m4a_summary(previews[i].clip);
    ASSERT_TRUE(summary.has_value()) << previews[i].id;
    EXPECT_GT(summary->seconds, 1.0) << previews[i].id;
    EXPECT_GT(summary->media_bytes, 0u) << previews[i].id;
  }
}

TEST(VoicePreviews, LookupTrimsAndIgnoresAsciiCase) {
  const auto kore = voice_previews()[1];
  const std::string encoded =
      util::base64_encode(std::string_view(reinterpret_cast<const char*>(kore.clip.data()), kore.clip.size()));
  for (const char* id : {"Kore", "kore", "KORE", "  Kore\t"}) {
    auto clip = voice_preview_clip(id);
    ASSERT_TRUE(clip.has_value()) << id;
    EXPECT_EQ(*clip, "data:audio/mp4;base64," + encoded) << id;
    EXPECT_EQ(clip->size(), 22 + (kore.clip.size() + 2) / 3 * 4) << id;
  }
  for (const char* id : {"Kore1", "Kor", "", "K\u00f6re"}) EXPECT_FALSE(voice_preview_clip(id).has_value()) << id;
}

}  // namespace
}  // namespace zanvel::onboarding
