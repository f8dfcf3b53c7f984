#include "core/plugins/download.h"

#include <sys/resource.h>

#include <map>

#include <gtest/gtest.h>

#include "core/net/http_server.h"
#include "core/net/test_loop.h"
#include "core/util/crypto.h"
#include "core/util/test_scratch.h"

namespace zanvel::plugins::download {
namespace {

using net::testing::TestLoop;

// Serves fixed answers by path: "/ok" the body "hello", "/endless" a body that never ends,
// "/hop/N" redirects N more times before "/ok", anything else by its status in the path.
boost::asio::awaitable<void> answer(const net::Request& request, net::ResponseWriter& writer) {
  net::Response reply;
  if (request.path == "/ok") {
    reply.body = "hello";
  } else if (request.path == "/endless") {
    co_await writer.start_stream(200);
    const std::string chunk(64 * 1024, 'x');
    while (co_await writer.write_chunk(chunk)) {
    }
    co_return;
  } else if (request.path.starts_with("/hop/")) {
    const int left = std::stoi(request.path.substr(5));
    reply.status = 302;
    reply.headers.add("Location", left == 0 ? "/ok" : "/hop/" + std::to_string(left - 1));
  } else {
    reply.status = static_cast<unsigned>(std::stoi(request.path.substr(1)));
  }
  co_await writer.send(std::move(reply));
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = net::HttpServer::start(loop_.executor(), answer);
    ASSERT_TRUE(server);
    server_ = std::move(*server);
  }
  void TearDown() override {
    server_.reset();
    loop_.halt();
  }

  std::expected<std::string, PluginError> get(std::string url, std::uint64_t limit = kIndexLimit) {
    return loop_.run(fetch(client_, std::move(url), limit));
  }
  std::string url(std::string_view path) const { return server_->base_url() + std::string(path); }

  TestLoop loop_;
  http::Client client_{loop_.executor()};
  std::unique_ptr<net::HttpServer> server_;
  util::testing::ScratchDir scratch_;
};

TEST_F(DownloadTest, LoopbackAnswersByStatusSizeAndRedirects) {
  const auto ok = get(url("/ok"));
  ASSERT_TRUE(ok.has_value()) << ok.error().to_string();
  EXPECT_EQ(*ok, "hello");
  const auto hops = get(url("/hop/3"));
  ASSERT_TRUE(hops.has_value()) << hops.error().to_string();
  EXPECT_EQ(*hops, "hello");

  std::string shouted = url("/ok");
  shouted.replace(0, 4, "HTTP");
  const auto shouted_get = get(shouted);
  ASSERT_TRUE(shouted_get.has_value()) << shouted_get.error().to_string();

  for (int status : {204, 304, 404, 500}) {
    const auto answered = get(url("/" + std::to_string(status)));
    ASSERT_FALSE(answered.has_value()) << status;
    EXPECT_EQ(answered.error().to_string(),
              "the server answered " + std::to_string(status) + " for " + url("/" + std::to_string(status)));
  }
  const auto looping = get(url("/hop/11"));
  ASSERT_FALSE(looping.has_value());
  EXPECT_EQ(looping.error().kind, PluginErrorKind::Http);

  const auto endless = get(url("/endless"), kIndexLimit);
  ASSERT_FALSE(endless.has_value());
  EXPECT_EQ(endless.error().to_string(),
            "request to " + url("/endless") + " failed: the answer is larger than 4194304 bytes");
  const auto short_cap = get(url("/ok"), 4);
  ASSERT_FALSE(short_cap.has_value());
  EXPECT_EQ(short_cap.error().kind, PluginErrorKind::Http);
}

TEST_F(DownloadTest, UrlsOutsideThePolicyAreRefusedBeforeAnyTraffic) {
  for (std::string refused : {"ftp://127.0.0.1/x", "ws://127.0.0.1/x", "data:text/plain,hi", "not a url", "",
                              "http://example.com/index.json", "file://server/share/x", "file:relative/x"}) {
    const auto fetched = get(refused);
    ASSERT_FALSE(fetched.has_value()) << refused;
    EXPECT_EQ(fetched.error().to_string(), "invalid store or download URL: " + refused);
  }
}

TEST_F(DownloadTest, FileUrlsReadLocalFilesUnderTheCap) {
  scratch_.write("index dir/index.json", "{}");
  const auto path = scratch_.write("index.json", "{}");
  const auto spaced = get("file://" + (scratch_.path() / "index%20dir/index.json").string());
  ASSERT_TRUE(spaced.has_value()) << spaced.error().to_string();
  EXPECT_EQ(*spaced, "{}");
  const auto local = get("file://localhost" + path.string());
  ASSERT_TRUE(local.has_value()) << local.error().to_string();
  const auto missing = get("file://" + (scratch_ / "missing.json").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().to_string(), "I/O error at " + (scratch_ / "missing.json").string() + ": No such file or directory");
  EXPECT_EQ(get("file://" + path.string(), 1).error().kind, PluginErrorKind::Io);
  EXPECT_EQ(get("file://" + scratch_.path().string()).error().kind, PluginErrorKind::Io);
}

TEST_F(DownloadTest, VerifiedFetchDropsBytesThatDoNotMatch) {
  const auto local = scratch_.write("local", "hello");
  scratch_.folder("in");
  for (const std::string& source : {url("/ok"), "file://" + local.string()}) {
    auto kept = loop_.run(fetch_verified(client_, source, util::sha256_hex("hello"), kPackageLimit, scratch_ / "in"));
    ASSERT_TRUE(kept.has_value()) << kept.error().to_string();
    EXPECT_EQ(util::testing::file_text(kept->path()), "hello");
    EXPECT_EQ(kept->path().parent_path(), scratch_ / "in");
  }
  struct Case {
    std::string source;
    PluginErrorKind kind;
  };
  const Case refused[] = {{url("/ok"), PluginErrorKind::ChecksumMismatch},
                          {"file://" + local.string(), PluginErrorKind::ChecksumMismatch},
                          {url("/404"), PluginErrorKind::HttpStatus}};
  for (const Case& c : refused) {
    const auto fetched = loop_.run(fetch_verified(client_, c.source, util::sha256_hex("other"), kPackageLimit, scratch_ / "in"));
    ASSERT_FALSE(fetched.has_value()) << c.source;
    EXPECT_EQ(fetched.error().kind, c.kind) << c.source;
    EXPECT_EQ(util::testing::names_in(scratch_ / "in"), (std::set<std::string>{})) << c.source;
  }
  EXPECT_EQ(loop_.run(fetch_verified(client_, url("/ok"), util::sha256_hex("hello"), kPackageLimit, scratch_ / "none"))
                .error()
                .kind,
            PluginErrorKind::Io);
}

long peak_resident_kib() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// In a fresh process, so that the peak resident size is this download's alone.
// AddressSanitizer keeps freed memory aside for a while, so only a plain build measures the bound.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

TEST_F(DownloadTest, AnEndlessPackageStopsAtTheLimitWithMemoryBoundedByAPiece) {
  util::testing::expect_in_fresh_process([this] {
    constexpr std::uint64_t kLimit = 96ull << 20;
    constexpr long kAllowedGrowthKib = 16 * 1024;
    (void)loop_.run(fetch_verified(client_, url("/ok"), util::sha256_hex("hello"), kLimit, scratch_.path()));
    const long before = peak_resident_kib();
    const auto endless = loop_.run(fetch_verified(client_, url("/endless"), std::string(64, '0'), kLimit, scratch_.path()));
    const long grown = peak_resident_kib() - before;
    bool passed = util::testing::same_text(endless ? "" : endless.error().to_string(),
                                           "request to " + url("/endless") + " failed: the answer is larger than 100663296 bytes",
                                           "error");
    passed = util::testing::same_text(std::to_string(util::testing::names_in(scratch_.path()).size()), "0", "files left") && passed;
    if (kMeasuresMemory && grown > kAllowedGrowthKib) {
      std::cerr << "peak resident size grew by " << grown << " KiB\n";
      passed = false;
    }
    return passed;
  });
}

TEST(Sha256Check, AcceptsOnlyTheExactDigestInAnyCaseAndBlanks) {
  const std::string digest = util::sha256_hex("bytes");
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& accepted : {digest, upper, " " + digest + "\n", "\t" + digest}) {
    EXPECT_TRUE(verify_sha256("bytes", accepted).has_value()) << accepted;
  }
  std::string with_g = digest;
  with_g[10] = 'g';
  for (const std::string& refused : {std::string(), digest.substr(1), digest + "0", with_g, util::sha256_hex("other"),
                                     digest.substr(0, 32) + " " + digest.substr(33)}) {
    const auto checked = verify_sha256("bytes", refused);
    ASSERT_FALSE(checked.has_value()) << refused;
    EXPECT_EQ(checked.error().to_string(), "the download does not match the store's checksum, so nothing was installed");
  }
}

}  // namespace
}  // namespace zanvel::plugins::download
