// Sealed streams over kept-alive connections: the first stream to a host with no pin opens on the
// sealed thread, later ones on the reader's own runtime. On either path the body comes whole and
// in order, and a stream that ends mid-way gives its bytes, then the error. A key that is new
// since the pin is attested once and the request reaches the server once (a refused key gets
// nothing); a cancelled read ends at once; a stream that outlives its client ends as cancelled;
// and a reader runtime that ends leaves no client behind for the next one.
#include <gtest/gtest.h>

#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>

#include "cloud/testing/sealed_runtime_fixture.h"
#include "cloud/testing/hermetic_env.h"
#include "cloud/testing/keep_alive_gateway.h"
#include "core/cloud/sealed_client.h"
#include "core/runtime/testing.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud::testing {
namespace {

using runtime::testing::run_bounded;

// What a read to the end saw: the bytes in the order read, then the error that ended it, if any.
struct Read {
  std::string body;
  std::optional<http::HttpError> error;
};

asio::awaitable<Read> read_rest(http::ResponseStream& stream) {
  Read read;
  while (true) {
    auto piece = co_await stream.next_chunk();
    if (!piece) {
      read.error = piece.error();
      co_return read;
    }
    if (!*piece) co_return read;
    read.body += **piece;
  }
}

class SealedStreamTest : public KeepAliveFixture {
 protected:
  std::expected<http::ResponseStream, http::HttpError> open(const std::string& route, runtime::Runtime* on = nullptr) {
    return run_bounded(on ? *on : *runtime_, sealed_->stream(post(route))).value();
  }

  // Opens `route` and reads it to the end; an open that fails gives its error.
  Read fetch(const std::string& route, runtime::Runtime* on = nullptr) {
    auto opened = open(route, on);
    if (!opened) return Read{"", opened.error()};
    return run_bounded(on ? *on : *runtime_, read_rest(*opened)).value();
  }

  // A first stream on a fresh client pins the host's key.
  void pin_host() {
    const Read read = fetch("v1/generate");
    ASSERT_FALSE(read.error) << read.error->message;
    ASSERT_EQ(read.body, "{}");
  }

  void refuse_attestation(bool refuse) {
    std::lock_guard lock(gateway_->tls_slot->mutex);
    gateway_->tls_slot->refuse_attestation = refuse;
  }

};

TEST_F(SealedStreamTest, EveryStreamComesWholeAndInOrderAndOnlyTheFirstAttests) {
  for (int round = 0; round < 3; ++round) {
    const Read read = fetch("v1/pieces");
    ASSERT_FALSE(read.error) << "round " << round << ": " << read.error->message;
    EXPECT_EQ(read.body, KeepAliveGateway::pieces_body()) << "round " << round;
  }
  EXPECT_EQ(counts(), Counts(1, 3));
  // The attestation's, the sealed thread's and the reader runtime's one kept-alive connection.
  EXPECT_EQ(gateway_->handshakes(), 3u);
}

TEST_F(SealedStreamTest, AKeyNewSinceThePinIsAttestedOnceAndTheRequestReachesTheServerOnlyOnce) {
  struct Case {
    bool refused;
    bool opens;
    Counts after;
  };
  const Case cases[] = {
      {false, true, Counts(2, 2)},
      {true, false, Counts(2, 1)},
  };
  for (const Case& want : cases) {
    SCOPED_TRACE(want.refused ? "attestation refused" : "attestation passes");
    start_gateway();
    pin_host();
    ASSERT_TRUE(gateway_->rotate_certificate());
    refuse_attestation(want.refused);
    gateway_->drop_connections();
    const Read read = fetch("v1/pieces");
    EXPECT_EQ(!read.error, want.opens) << (read.error ? read.error->message : "opened");
    if (want.opens) {
      EXPECT_EQ(read.body, KeepAliveGateway::pieces_body());
    }
    EXPECT_EQ(counts(), want.after);
    if (!want.opens) continue;
    // The new key is pinned now: the next stream needs no attestation.
    ASSERT_FALSE(fetch("v1/pieces").error);
    EXPECT_EQ(counts(), Counts(2, 3));
  }
}

TEST_F(SealedStreamTest, AStreamEndingMidwayGivesItsBytesThenTheErrorOnEitherPath) {
  for (const bool pinned : {false, true}) {
    SCOPED_TRACE(pinned ? "read on the reader's runtime" : "opened on the sealed thread");
    start_gateway();
    if (pinned) pin_host();
    auto opened = open("v1/partial");
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(opened->status(), 200);
    gateway_->drop_connections();
    const Read read = run_bounded(*runtime_, read_rest(*opened)).value();
    EXPECT_EQ(read.body, "{}");
    ASSERT_TRUE(read.error) << "a body cut short is no clean end";
    EXPECT_NE(read.error->kind, http::HttpErrorKind::Cancelled);
  }
}

TEST_F(SealedStreamTest, ACancelledReadEndsAtOnceAndTheNextStreamGoesOn) {
  pin_host();
  auto opened = open("v1/partial");
  ASSERT_TRUE(opened) << opened.error().message;
  const auto [timer_won, lasted] = race_timer(read_rest(*opened));
  ASSERT_TRUE(timer_won) << timer_won.error();
  EXPECT_TRUE(*timer_won);
  EXPECT_LT(lasted, std::chrono::seconds(4)) << "the held read ended at once";
  const Read next = fetch("v1/pieces");
  ASSERT_FALSE(next.error) << next.error->message;
  EXPECT_EQ(next.body, KeepAliveGateway::pieces_body());
  EXPECT_EQ(counts(), Counts(1, 2));
}

TEST_F(SealedStreamTest, AStreamReadOnTheReadersRuntimeThatOutlivesItsClientEndsCancelled) {
  pin_host();
  auto opened = open("v1/partial");
  ASSERT_TRUE(opened) << opened.error().message;
  sealed_.reset();
  const Read read = run_bounded(*runtime_, read_rest(*opened)).value();
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->kind, http::HttpErrorKind::Cancelled);
}

TEST_F(SealedStreamTest, AReaderRuntimeThatEndsLeavesNoClientForTheNextOne) {
  pin_host();
  for (int round = 0; round < 3; ++round) {
    auto reader = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
    ASSERT_TRUE(reader) << reader.error().message;
    const Read read = fetch("v1/pieces", reader->get());
    ASSERT_FALSE(read.error) << "round " << round << ": " << read.error->message;
    EXPECT_EQ(read.body, KeepAliveGateway::pieces_body());
    (*reader)->shutdown();
  }
  EXPECT_EQ(counts(), Counts(1, 4));
}

}  // namespace
}  // namespace zanvel::cloud::testing
