#include "core/updater/manifest.h"

#include <gtest/gtest.h>

#include "core/updater/release_fixture.h"

namespace zanvel::updater {
namespace {

const std::string kEntry = R"({"filename":"f","url":"u","sha256":"s","size":1})";

TEST(ManifestReader, ReadsTheRecordsByTheirRules) {
  auto minimal = read_manifest(R"({"version":" 1.4.0 ","os":{"windows":null},"artifacts":{},"channel":[1,{"x":2}]})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_EQ(minimal->build.value, 0u);
  EXPECT_EQ(minimal->commit.value, "");
  EXPECT_TRUE(minimal->notes.value.empty());
  EXPECT_EQ(minimal->os, TargetOs::windows);

  auto twice = read_manifest(R"({"version":"1","os":"linux","artifacts":{"x86_64":)" + kEntry +
                             R"(,"x86_64":{"filename":"later","url":"u","sha256":"s","size":0,"sigUrl":"z"},"arm64":)" +
                             kEntry + "}}");
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_EQ(twice->artifacts.at("x86_64").filename, "later");
  EXPECT_EQ(twice->artifacts.size(), 2u);

  auto positional = read_manifest(R"(["1.0.0", 5, "c", "s", "p", ["n"], "linux", {}])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->build.value, 5u);
  EXPECT_EQ(positional->notes.value, std::vector<std::string>{"n"});
}

TEST(ManifestReader, RefusesWithTheReadersMessageAndPosition) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"<html></html>", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {R"({"version":"1","artifacts":{}})", "missing field `os` at line 1 column 30"},
      {R"({"artifacts":{}})", "missing field `version` at line 1 column 16"},
      {R"({"version":"1","version":"1"})", "duplicate field `version` at line 1 column 24"},
      {R"({"version":"1","build":null})", "invalid type: null, expected u64 at line 1 column 27"},
      {R"({"version":"1","build":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 25"},
      {R"({"version":"1","build":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 26"},
      {R"({"version":"1","notes":"n"})", "invalid type: string \"n\", expected a sequence at line 1 column 26"},
      {R"({"version":"1","os":"Windows"})",
       "unknown variant `Windows`, expected `linux` or `windows` at line 1 column 29"},
      {R"({"version":"1","os":3})", "expected value at line 1 column 21"},
      {R"(["1", 0, "", "", "", [], "linux"])", "invalid length 7, expected struct ReleaseManifest with 10 elements at line 1 column 33"},
      {R"(["1"])", "invalid length 6, expected struct ReleaseManifest with 10 elements at line 1 column 5"},
      {R"("x")", "invalid type: string \"x\", expected struct ReleaseManifest at line 1 column 3"},
      {R"({"version":"1","os":"linux","artifacts":{"x86_64":{"filename":"f"}}})",
       "missing field `url` at line 1 column 66"},
      {R"({"version":"1","os":"linux","artifacts":{}} x)", "trailing characters at line 1 column 45"},
  };
  for (const Case& c : cases) {
    auto read = read_manifest(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

TEST(ManifestReader, NestingOf127IsReadAnd128Refused) {
  auto nested = [](int depth) {
    // The manifest object is the first level; an unknown key holds the rest.
    return R"({"x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           R"(,"version":"1","os":"linux","artifacts":{}})";
  };
  EXPECT_TRUE(read_manifest(nested(127)).has_value());
  auto deep = read_manifest(nested(128));
  ASSERT_FALSE(deep);
  EXPECT_TRUE(deep.error().starts_with("recursion limit exceeded at line 1")) << deep.error();
}

TEST(SignedManifest, ChecksTheSignatureBeforeReadingAndThenTheTargetAndVersion) {
  auto key = throwaway_key_pair();
  auto other = throwaway_key_pair();
  ASSERT_TRUE(key && other);
  auto fixture = signed_release_fixture("https://releases.example/", TargetOs::linux, TargetArch::x86_64, "1.4.0", 57,
                                        "bytes", *key, *key);
  ASSERT_TRUE(fixture);
  const std::string& json = fixture->manifest_json;
  auto good = parse_signed_manifest(json, fixture->manifest_signature, key->public_key(), TargetOs::linux);
  ASSERT_TRUE(good) << good.error().message();
  EXPECT_EQ(format_release_label(*good), "1.4.0 (57)");
  EXPECT_EQ(good->manifest.artifacts.at("x86_64").url,
            "https://releases.example/releases/linux/zanvel-1.4.0-linux-x86_64.tar.gz");

  auto signed_by = [&](const std::string& text) { return key->sign(text); };
  const std::string unexpiring = R"({"version":"1.2.3","os":"linux","artifacts":{},"sequence":3})";
  const std::string local_time =
      R"({"version":"1.2.3","os":"linux","artifacts":{},"expires":"2999-01-01T00:00:00+01:00","sequence":3})";
  const std::string unsequenced = R"({"version":"1.2.3","os":"linux","artifacts":{},"expires":"2999-01-01T00:00:00Z"})";
  const std::string sequence_zero =
      R"({"version":"1.2.3","os":"linux","artifacts":{},"expires":"2999-01-01T00:00:00Z","sequence":0})";
  struct Case {
    std::string label, manifest, signature, key;
    TargetOs os;
    std::string message;
  };
  const Case cases[] = {
      {"line end added", json + "\n", fixture->manifest_signature, key->public_key(), TargetOs::linux,
       "manifest signature invalid: Ed25519 signature verification failed"},
      {"other key", json, fixture->manifest_signature, other->public_key(), TargetOs::linux,
       "manifest signature invalid: Ed25519 signature verification failed"},
      {"65 bytes", json, fixture->manifest_signature + "\n", key->public_key(), TargetOs::linux,
       "manifest signature invalid: expected 64-byte Ed25519 signature, got 65 bytes"},
      {"other OS", json, fixture->manifest_signature, key->public_key(), TargetOs::windows,
       "manifest invalid: manifest target OS 'linux' does not match expected 'windows'"},
      {"html", "<html>", signed_by("<html>"), key->public_key(), TargetOs::linux,
       "manifest invalid: JSON parse failed: expected value at line 1 column 1"},
      {"bad version", R"({"version":"1.2","os":"linux","artifacts":{}})",
       signed_by(R"({"version":"1.2","os":"linux","artifacts":{}})"), key->public_key(), TargetOs::linux,
       "invalid version '1.2'"},
      {"no expiry", unexpiring, signed_by(unexpiring), key->public_key(), TargetOs::linux,
       "manifest invalid: \"expires\" is not an RFC 3339 UTC time: ''"},
      {"local time", local_time, signed_by(local_time), key->public_key(), TargetOs::linux,
       "manifest invalid: \"expires\" is not an RFC 3339 UTC time: '2999-01-01T00:00:00+01:00'"},
      {"no sequence", unsequenced, signed_by(unsequenced), key->public_key(), TargetOs::linux,
       "manifest invalid: the manifest has no \"sequence\""},
      {"sequence 0", sequence_zero, signed_by(sequence_zero), key->public_key(), TargetOs::linux,
       "manifest invalid: the manifest has no \"sequence\""},
  };
  for (const Case& c : cases) {
    auto checked = parse_signed_manifest(c.manifest, c.signature, c.key, c.os);
    ASSERT_FALSE(checked) << c.label;
    EXPECT_EQ(checked.error().message(), c.message) << c.label;
  }
}

TEST(SignedManifest, FixtureWritesTheManifestIndentedInFieldOrder) {
  auto key = throwaway_key_pair();
  ASSERT_TRUE(key);
  auto fixture = signed_release_fixture("http://127.0.0.1:8080///", TargetOs::windows, TargetArch::x86_64, "0.1.8", 0,
                                        "abc", *key, *key);
  ASSERT_TRUE(fixture);
  EXPECT_EQ(fixture->artifact_path, "/releases/windows/ZanvelSetup-0.1.8-windows-x86_64.exe");
  EXPECT_EQ(fixture->signature_path, fixture->artifact_path + ".sig");
  EXPECT_EQ(fixture->manifest_json,
            "{\n  \"version\": \"0.1.8\",\n  \"build\": 0,\n  \"commit\": \"" + std::string(40, '1') +
                "\",\n  \"shortCommit\": \"1111111\",\n  \"publishedAt\": \"2026-12-07T00:00:00Z\",\n"
                "  \"notes\": [\n    \"Signed updater release\"\n  ],\n  \"os\": \"windows\",\n"
                "  \"artifacts\": {\n    \"x86_64\": {\n      \"filename\": \"ZanvelSetup-0.1.8-windows-x86_64.exe\",\n"
                "      \"url\": \"http://127.0.0.1:8080/releases/windows/ZanvelSetup-0.1.8-windows-x86_64.exe\",\n"
                "      \"sha256\": \"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\",\n"
                "      \"size\": 3\n    }\n  },\n  \"expires\": \"2999-01-01T00:00:00Z\",\n  \"sequence\": 1\n}");
  EXPECT_EQ(fixture->artifact_signature.size(), 64u);
}

}  // namespace
}  // namespace zanvel::updater
