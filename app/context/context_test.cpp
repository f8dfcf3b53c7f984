#include "app/context/context.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "app/context/embedded_assets.h"
#include "app/context/permission_data.h"
#include "ui/embed/embedded_files.h"

namespace zanvel::context {
namespace {

std::string directive(const std::string& policy, std::string_view name) {
  std::size_t start = 0;
  while (start < policy.size()) {
    std::size_t end = policy.find("; ", start);
    std::string part = policy.substr(start, end == std::string::npos ? end : end - start);
    if (part.starts_with(std::string(name) + " ")) {
      return part.substr(name.size() + 1);
    }
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return {};
}

TEST(AppContextRecord, EveryBuildYieldsTheSameRecord) {
  auto first = build_context();
  auto second = generate_context();
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(first->identifier, "com.tolmerhaug.zanvel");
  EXPECT_EQ(first->product_name, "Zanvel");
  EXPECT_EQ(first->package.version, (release::SemanticVersion{0, 1, 7}));
  EXPECT_EQ(first->package.description, "Zanvel for Windows and Linux");
  EXPECT_EQ(first->package.package_name, "zanvel-app");
  EXPECT_EQ(first->deep_link_schemes, std::vector<std::string>{"zanvel"});
  EXPECT_EQ(first->served_policy, second->served_policy);
  EXPECT_EQ(first->permissions.operations, second->permissions.operations);
  ASSERT_EQ(first->permissions.commands.size(), second->permissions.commands.size());
  for (std::size_t i = 0; i < first->permissions.commands.size(); ++i) {
    EXPECT_EQ(first->permissions.commands[i].window_pattern, second->permissions.commands[i].window_pattern);
    EXPECT_EQ(first->permissions.commands[i].commands, second->permissions.commands[i].commands);
  }
  for (const ui::EmbeddedFile& file : ui::embedded_files()) {
    auto a = first->assets.serve(file.path);
    auto b = second->assets.serve(file.path);
    ASSERT_TRUE(a && b) << file.path;
    EXPECT_EQ(a->body, b->body) << file.path;
  }
  EXPECT_EQ(first->default_window_icon.width, 16);
  EXPECT_EQ(first->default_window_icon.rgba.size(), 1024u);
  EXPECT_EQ(first->default_window_icon.rgba, second->default_window_icon.rgba);
}

TEST(AppContextRecord, ServedPolicyAddsTheScriptHashesAndNamesNoRemoteHost) {
  auto context = build_context();
  ASSERT_TRUE(context.has_value());
  const std::string& policy = context->served_policy;
  std::string script_src = directive(policy, "script-src");
  ASSERT_TRUE(script_src.starts_with("'self'")) << script_src;
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
  for (std::string_view hash : ui::script_hashes()) {
    EXPECT_NE(script_src.find(hash), std::string::npos) << hash;
  }
  EXPECT_EQ(directive(policy, "style-src"), "'self' 'unsafe-inline'");
  EXPECT_EQ(directive(policy, "default-src"), "'self'");
  EXPECT_EQ(directive(policy, "worker-src"), "'self'");
  EXPECT_EQ(directive(policy, "frame-src"), "zanvel-sandbox:");
  EXPECT_EQ(directive(policy, "connect-src"), "'self'");
  EXPECT_EQ(policy.find("http"), std::string::npos);
  EXPECT_EQ(context->base_policy.find("sha256"), std::string::npos);
}

TEST(EmbeddedAssets, ServesEveryFileByExactPathWithItsTypeAndPolicy) {
  auto context = build_context();
  ASSERT_TRUE(context.has_value());
  for (const ui::EmbeddedFile& file : ui::embedded_files()) {
    auto served = context->assets.serve(file.path);
    ASSERT_TRUE(served.has_value()) << file.path;
    EXPECT_EQ(served->body.size(), file.plain_size) << file.path;
    EXPECT_EQ(served->mime_type, file.mime_type) << file.path;
    bool is_html = file.path.ends_with(".html");
    EXPECT_EQ(served->headers.contains("Content-Security-Policy"), is_html) << file.path;
    if (file.path.ends_with(".js")) {
      EXPECT_EQ(served->mime_type, "text/javascript");
    }
  }
  auto index = context->assets.serve("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->mime_type, "text/html");
  EXPECT_EQ(index->headers.at("Content-Security-Policy"), context->served_policy);
  auto missing = context->assets.serve("/assets/missing.js");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "not found: /assets/missing.js");
}

TEST(EmbeddedAssets, ScriptHashesMatchTheServedScripts) {
  auto context = build_context();
  ASSERT_TRUE(context.has_value());
  std::set<std::string> hashes(ui::script_hashes().begin(), ui::script_hashes().end());
  for (const ui::EmbeddedFile& file : ui::embedded_files()) {
    if (!file.path.ends_with(".js")) continue;
    auto served = context->assets.serve(file.path);
    ASSERT_TRUE(served.has_value());
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(served->body.data()), served->body.size(), digest);
    unsigned char encoded[64] = {};
    EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    std::string source = "'sha256-" + std::string(reinterpret_cast<char*>(encoded)) + "'";
    EXPECT_TRUE(hashes.contains(source)) << file.path;
  }
}

TEST(EmbeddedAssets, BrokenStreamsAndPathsWithoutSlashAreRefused) {
  const std::uint8_t garbage[] = {0xff, 0x00, 0x13, 0x37};
  const ui::EmbeddedFile broken[] = {{"/x.js", "text/javascript", garbage, 10}};
  auto refused = asset_table(broken, "default-src 'self'");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message.starts_with("/x.js: ")) << refused.error().message;

  const ui::EmbeddedFile* index = ui::find_embedded_file("/index.html");
  ASSERT_NE(index, nullptr);
  ui::EmbeddedFile unslashed = *index;
  unslashed.path = "index.html";
  auto unrooted = asset_table(std::span(&unslashed, 1), "default-src 'self'");
  ASSERT_FALSE(unrooted.has_value());
  EXPECT_NE(unrooted.error().message.find("leading '/'"), std::string::npos);
}

TEST(EmbeddedAssets, PolicyCarriesInlineHashesOfDocumentsToo) {
  const std::string_view scripts[] = {"'sha256-a'"};
  const std::string_view inline_hashes[] = {"'sha256-b'"};
  const ui::DocumentScriptHashes documents[] = {{"/index.html", inline_hashes}};
  EXPECT_EQ(served_policy("default-src 'self'; script-src 'self'; style-src 'self'", scripts, documents),
            "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; style-src 'self'");
}

}  // namespace
}  // namespace zanvel::context
