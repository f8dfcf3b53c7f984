#include "ui/embed/embedded_files.h"

#include <array>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace zanvel::ui {
namespace {

std::string source_hash(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::array<unsigned char, 64> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), length) + "'";
}

std::string plain_text(std::string_view path) {
  const EmbeddedFile* file = find_embedded_file(path);
  if (file == nullptr) return {};
  auto plain = decompress(*file);
  return plain ? *plain : std::string{};
}

TEST(EmbeddedFiles, EveryEntryDecompressesToItsPlainSize) {
  ASSERT_FALSE(embedded_files().empty());
  for (const EmbeddedFile& file : embedded_files()) {
    auto plain = decompress(file);
    ASSERT_TRUE(plain.has_value()) << file.path;
    EXPECT_EQ(plain->size(), file.plain_size) << file.path;
    EXPECT_TRUE(file.path.starts_with("/")) << file.path;
  }
}

TEST(EmbeddedFiles, ScriptHashesMatchEveryScriptInPathOrder) {
  std::vector<std::string> expected;
  for (const EmbeddedFile& file : embedded_files()) {
    if (file.path.ends_with(".js")) expected.push_back(source_hash(*decompress(file)));
  }
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> listed(script_hashes().begin(), script_hashes().end());
  EXPECT_EQ(listed, expected);
  for (const auto& hash : listed) EXPECT_EQ(hash.size(), 53u) << hash;
}

TEST(EmbeddedFiles, NoDocumentHasInlineScripts) {
  std::vector<std::string> documents;
  for (const auto& document : inline_script_hashes()) {
    documents.push_back(std::string(document.document_path));
    EXPECT_TRUE(document.hashes.empty()) << document.document_path;
  }
  EXPECT_EQ(documents, (std::vector<std::string>{"/index.html", "/ink/sandbox.html"}));
}

TEST(EmbeddedFiles, TheDocumentNamesOneScriptAndOneStylesheetThatTheTableHolds) {
  const std::string html = plain_text("/index.html");
  ASSERT_FALSE(html.empty());
  const std::regex script(R"re(<script type="module" crossorigin src="(/assets/index-[^"]+\.js)")re");
  const std::regex style(R"re(<link rel="stylesheet" crossorigin href="(/assets/index-[^"]+\.css)")re");
  std::smatch script_match;
  std::smatch style_match;
  ASSERT_TRUE(std::regex_search(html, script_match, script)) << html;
  ASSERT_TRUE(std::regex_search(html, style_match, style)) << html;
  EXPECT_NE(find_embedded_file(script_match[1].str()), nullptr);
  EXPECT_NE(find_embedded_file(style_match[1].str()), nullptr);
  EXPECT_NE(html.find(R"(<div id="root"></div>)"), std::string::npos);
}

TEST(EmbeddedFiles, EachKindOfFileCarriesItsMimeType) {
  const std::map<std::string_view, std::string_view> type_of_extension = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"}};
  std::set<std::string_view> kinds;
  for (const EmbeddedFile& file : embedded_files()) {
    for (const auto& [extension, type] : type_of_extension) {
      if (file.path.ends_with(extension)) {
        EXPECT_EQ(file.mime_type, type) << file.path;
      }
    }
    kinds.insert(file.mime_type);
  }
  EXPECT_TRUE(kinds.contains("text/html"));
  EXPECT_TRUE(kinds.contains("text/javascript"));
  EXPECT_TRUE(kinds.contains("text/css"));
}

TEST(EmbeddedFiles, LookupIsByExactPath) {
  EXPECT_NE(find_embedded_file("/index.html"), nullptr);
  EXPECT_EQ(find_embedded_file("index.html"), nullptr);
  EXPECT_EQ(find_embedded_file("/index.html?view=chat"), nullptr);
  EXPECT_EQ(find_embedded_file("/INDEX.HTML"), nullptr);
}

TEST(EmbeddedFiles, ABrokenStreamIsAnError) {
  const EmbeddedFile& real = *find_embedded_file("/index.html");
  const std::array<std::uint8_t, 4> junk = {0xff, 0xff, 0xff, 0xff};
  auto result = decompress(EmbeddedFile{real.path, real.mime_type, junk, real.plain_size});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "embedded file /index.html does not decompress");

  const EmbeddedFile wrong_size{real.path, real.mime_type, real.brotli_bytes, real.plain_size + 1};
  EXPECT_FALSE(decompress(wrong_size).has_value());
}

}  // namespace
}  // namespace zanvel::ui
