#include "core/cloud/key_hash.h"

#include <gtest/gtest.h>

namespace zanvel::cloud::pin {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out.push_back(static_cast<char>(value));
  return out;
}

TEST(DerTest, ElementsMustFillTheInputWithDefiniteLengthsOfOneToFourBytes) {
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {bytes({0x02, 0x01, 0x05, 0x04, 0x00}), 2},
      {bytes({0x04, 0x81, 0x01, 0x07}), 1},
      {bytes({0x04, 0x84, 0x00, 0x00, 0x00, 0x01, 0x07}), 1},
      {bytes({0x30, 0x80, 0x00, 0x00}), std::nullopt},                    // indefinite form
      {bytes({0x04, 0x85, 0x00, 0x00, 0x00, 0x00, 0x01, 0x07}), std::nullopt},  // five length bytes
      {bytes({0x04, 0x02, 0x07}), std::nullopt},                          // runs past the end
      {bytes({0x04}), std::nullopt},                                      // one byte left
      {bytes({0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}), std::nullopt},
  };
  for (const auto& [input, count] : cases) {
    auto elements = parse_der_sequence(input);
    ASSERT_EQ(elements.has_value(), count.has_value());
    if (count) {
      EXPECT_EQ(elements->size(), *count);
    }
  }
}

// A Certificate whose TBSCertificate holds `fields` (each a whole element).
std::string certificate(const std::vector<std::string>& fields) {
  std::string tbs;
  for (const auto& field : fields) tbs += field;
  std::string tbs_element = bytes({0x30, static_cast<int>(tbs.size())}) + tbs;
  return bytes({0x30, static_cast<int>(tbs_element.size())}) + tbs_element;
}

TEST(KeyHashTest, TheKeyIsTheSixthFieldOrTheSeventhAfterAnExplicitVersion) {
  const std::string spki = bytes({0x30, 0x03, 0x02, 0x01, 0x09});
  const std::string other = bytes({0x02, 0x01, 0x01});
  const std::string version = bytes({0xA0, 0x03, 0x02, 0x01, 0x02});
  EXPECT_EQ(spki_sha256(certificate({other, other, other, other, other, spki})), hash_text(spki));
  EXPECT_EQ(spki_sha256(certificate({version, other, other, other, other, other, spki})), hash_text(spki));
  EXPECT_EQ(spki_sha256(certificate({version, other, other, other, other, spki})), std::nullopt);
  EXPECT_EQ(spki_sha256(bytes({0x30, 0x80, 0x00, 0x00})), std::nullopt);
  EXPECT_EQ(hash_text(spki).size(), 43u);
}

}  // namespace
}  // namespace zanvel::cloud::pin
