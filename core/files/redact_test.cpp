#include "core/files/redact.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "testing/case_printer.h"

namespace zanvel::files {
namespace {

using zanvel::test_cases::PrintTo;

struct RedactCase {
  const char* name;
  std::string input;
  std::string expected;
};

class RedactTable : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactTable, GivesExpectedText) {
  EXPECT_EQ(redact_secrets(GetParam().input), GetParam().expected) << GetParam().name;
}

const std::string kPemBody =
    "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\nabc\n-----END RSA PRIVATE KEY-----";

INSTANTIATE_TEST_SUITE_P(
    Secrets, RedactTable,
    ::testing::Values(
        RedactCase{"plain text stays", "Meeting at 10, room 4. Call 555-0100.",
                   "Meeting at 10, room 4. Call 555-0100."},
        RedactCase{"card in groups of four", "card 4111 1111 1111 1111 ok", "card [redacted] ok"},
        RedactCase{"card with dashes", "4111-1111-1111-1111", "[redacted]"},
        RedactCase{"card failing luhn stays", "card 4111 1111 1111 1112 ok",
                   "card 4111 1111 1111 1112 ok"},
        RedactCase{"twelve digits stay", "123456789012", "123456789012"},
        RedactCase{"twenty digits stay", "41111111111111110000", "41111111111111110000"},
        RedactCase{"pem block with end", kPemBody + "\nafter", "[redacted]\nafter"},
        RedactCase{"pem block without end", "x -----BEGIN PRIVATE KEY-----\nAAAA\nBBBB",
                   "x [redacted]"},
        RedactCase{"two pem blocks", kPemBody + " mid " + kPemBody, "[redacted] mid [redacted]"},
        RedactCase{"public key stays", "-----BEGIN PUBLIC KEY-----\nAAAA",
                   "-----BEGIN PUBLIC KEY-----\nAAAA"},
        RedactCase{"jwt", "t=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl end",
                   "t=[redacted] end"},
        RedactCase{"jwt in other case stays", "EYJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln",
                   "EYJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln"},
        RedactCase{"aws key", "AKIAABCDEFGHIJKLMNOP", "[redacted]"},
        RedactCase{"aws temporary key", "id ASIAABCDEFGHIJKLMNOP.", "id [redacted]."},
        RedactCase{"aws key with lower case stays", "AKIAabcdefghijklmnop", "AKIAabcdefghijklmnop"},
        RedactCase{"github classic token", "ghp_abcdefghij1234567890", "[redacted]"},
        RedactCase{"github fine grained token", "github_pat_11ABCDEFG0123456789_xyz", "[redacted]"},
        RedactCase{"github token inside word stays", "xghp_abcdefghij1234567890",
                   "xghp_abcdefghij1234567890"},
        RedactCase{"slack token", "xoxb-1234567890-abcdefghij", "[redacted]"},
        RedactCase{"google api key", "key=AIzaSyA1234567890abcdefghijklmnopqrstuv",
                   "key=[redacted]"},
        RedactCase{"google oauth token with dotted tail", "ya29.a0AfH6SMBx.more-parts here",
                   "[redacted] here"},
        RedactCase{"iban in groups of four", "IBAN DE89 3704 0044 0532 0130 00 thanks",
                   "IBAN [redacted] thanks"},
        RedactCase{"iban with hyphens", "GB82-WEST-1234-5698-7654-32", "[redacted]"},
        RedactCase{"two secrets one space", "AKIAABCDEFGHIJKLMNOP ghp_abcdefghij1234567890",
                   "[redacted] [redacted]"},
        RedactCase{"openai key", "OPENAI_API_KEY=sk-proj-AbCdEf0123456789ghIJklmn",
                   "OPENAI_API_KEY=[redacted]"},
        RedactCase{"anthropic key", "sk-ant-api03-AbCdEf0123456789ghIJklmnOPqr", "[redacted]"},
        RedactCase{"openrouter key", "sk-or-v1-0123456789abcdef0123456789abcdef", "[redacted]"},
        RedactCase{"short sk text stays", "sk-learn is a library", "sk-learn is a library"},
        RedactCase{"sk inside a word stays", "task-0123456789abcdefghijklmn",
                   "task-0123456789abcdefghijklmn"}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(Luhn, ChecksDigitsFromTheRight) {
  EXPECT_TRUE(passes_luhn("4111111111111111"));
  EXPECT_TRUE(passes_luhn("5500 0000 0000 0004"));
  EXPECT_TRUE(passes_luhn("79927398713"));
  EXPECT_FALSE(passes_luhn("79927398710"));
  EXPECT_FALSE(passes_luhn("4111111111111112"));
}

TEST(Redact, CardRunNextToDigitsStays) {
  // A 19-digit window inside a longer run is bordered by digits on one side.
  const std::string long_run = "order 4111111111111111411111 done";
  EXPECT_EQ(redact_secrets(long_run), long_run);
}

TEST(Redact, PatternsAllCompileInOrder) {
  EXPECT_EQ(build_secret_patterns().size(), 9u);
  EXPECT_TRUE(build_card_pattern().has_value());
}

TEST(Redact, InvalidUtf8IsKeptAndSecretsStillGo) {
  const std::string input = std::string("\xff\xfe ") + "AKIAABCDEFGHIJKLMNOP";
  EXPECT_EQ(redact_secrets(input), std::string("\xff\xfe ") + "[redacted]");
}

TEST(Redact, SameResultFromManyThreads) {
  const std::string input = "a ghp_abcdefghij1234567890 b 4111 1111 1111 1111";
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = redact_secrets(input); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, "a [redacted] b [redacted]");
}

}  // namespace
}  // namespace zanvel::files
