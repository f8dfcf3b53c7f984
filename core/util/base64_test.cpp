#include "core/util/base64.h"

#include <gtest/gtest.h>

namespace zanvel::util {
namespace {

using enum Base64Alphabet;
using enum Base64Padding;

TEST(Base64, EncodesAndDecodesTheRfc4648VectorsInEveryForm) {
  const struct {
    std::string bytes;
    std::string standard;
    std::string url_unpadded;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {std::string("\xfb\xff\x00\x3e", 4), "+/8APg==", "-_8APg"},
      {"\xff\xfe", "//4=", "__4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.standard) << c.standard;
    EXPECT_EQ(base64_encode(c.bytes, UrlSafe, Unpadded), c.url_unpadded) << c.standard;
    EXPECT_EQ(base64_decode(c.standard), c.bytes) << c.standard;
    EXPECT_EQ(base64_decode(c.url_unpadded, UrlSafe, Unpadded), c.bytes) << c.url_unpadded;
    // Unpadded decoding also takes the padded text.
    std::string url_padded = c.url_unpadded;
    url_padded.append((4 - url_padded.size() % 4) % 4, '=');
    EXPECT_EQ(base64_decode(url_padded, UrlSafe, Unpadded), c.bytes) << url_padded;
    EXPECT_EQ(base64_encode(c.bytes, UrlSafe, Padded), url_padded) << url_padded;
  }
}

TEST(Base64, RefusesWhatNoEncodingWrites) {
  const struct {
    std::string text;
    Base64Alphabet alphabet;
    Base64Padding padding;
  } cases[] = {
      {"Zg", Standard, Padded},         // padding missing
      {"Zg=", Standard, Padded},        // padding short
      {"Zg===", Standard, Unpadded},    // too much padding
      {"Zm9v=", Standard, Unpadded},    // padding after a whole group
      {"Zm8==", Standard, Unpadded},
      {"Z", Standard, Unpadded},        // one character holds no byte
      {"Zm9vY", UrlSafe, Unpadded},
      {"=Zg=", Standard, Padded},       // padding inside
      {"Zg==Zg==", Standard, Padded},
      {"Zm 9v", Standard, Padded},      // white space
      {"Zm9v\n", Standard, Padded},
      {"+/8=", UrlSafe, Padded},        // the other alphabet
      {"-_8=", Standard, Padded},
      {"Zm9v\xc3\xa9", Standard, Unpadded},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.text, c.alphabet, c.padding), std::nullopt) << c.text;
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  for (std::size_t length = 0; length <= bytes.size(); length += 37) {
    const std::string piece = bytes.substr(256 - length);
    EXPECT_EQ(base64_decode(base64_encode(piece)), piece);
    EXPECT_EQ(base64_decode(base64_encode(piece, UrlSafe, Unpadded), UrlSafe, Unpadded), piece);
  }
}

}  // namespace
}  // namespace zanvel::util
