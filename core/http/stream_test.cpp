#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include "core/http/client.h"
#include "core/net/http_server.h"
#include "core/net/replies.h"
#include "core/net/test_loop.h"

namespace zanvel::http {
namespace {

using namespace std::chrono_literals;

using net::testing::Signal;
using net::testing::TestLoop;

// The byte at `offset` of the large test body: a pattern that shows any lost or repeated piece.
char pattern_byte(std::size_t offset) { return static_cast<char>('a' + (offset * 7 + offset / 65536) % 26); }

using Chunk = std::expected<std::optional<std::string>, HttpError>;

Chunk piece(std::string text) { return std::optional<std::string>(std::move(text)); }
Chunk end_of_body() { return std::optional<std::string>(); }

asio::awaitable<void> pause_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

class StreamTest : public ::testing::Test {
 protected:
  void start_server(net::Handler handler) {
    auto server = net::HttpServer::start(loop_.executor(), std::move(handler));
    ASSERT_TRUE(server);
    server_ = std::move(*server);
  }
  void TearDown() override { loop_.halt(); }

  Request request(std::string_view path) const {
    Request made;
    made.url = server_->base_url() + std::string(path);
    return made;
  }

  std::expected<ResponseStream, HttpError> open(std::string_view path) { return loop_.run(client_.stream(request(path))); }

  // Waits (at most 10 s) until the stream holds at least `bytes` unread; the queue tells no one.
  static void wait_buffered(const ResponseStream& stream, std::size_t bytes) {
    for (int looks = 0; stream.buffered_bytes() < bytes && looks < 2000; ++looks) std::this_thread::sleep_for(5ms);
  }

  TestLoop loop_;
  Client client_{loop_.executor()};
  std::unique_ptr<net::HttpServer> server_;
};

TEST_F(StreamTest, CompletesWithTheHeadersBeforeTheBody) {
  auto body_allowed = std::make_shared<Signal>();
  start_server([body_allowed](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    http::Headers headers;
    headers.add("X-Stage", "head");
    co_await writer.start_stream(207, std::move(headers));
    co_await body_allowed->wait_async();
    co_await writer.write_chunk("body");
    co_await writer.finish();
  });
  auto stream = open("/");
  ASSERT_TRUE(stream) << stream.error().message;
  EXPECT_EQ(stream->status(), 207);
  EXPECT_EQ(stream->headers().get("x-stage"), "head");
  body_allowed->set();
  EXPECT_EQ(loop_.run(stream->next_chunk()), piece("body"));
  EXPECT_EQ(loop_.run(stream->next_chunk()), end_of_body());
  EXPECT_EQ(loop_.run(stream->next_chunk()), end_of_body());  // the end stays the end
}

TEST_F(StreamTest, HandsOutEachChunkAsItArrives) {
  // The server writes a piece only after the client has read the one before, so nothing can be
  // held back for batching.
  auto received = std::make_shared<std::atomic<int>>(0);
  constexpr int kPieces = 5;
  start_server([received](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await writer.start_stream(200, net::event_stream_headers());
    for (int i = 0; i < kPieces; ++i) {
      co_await writer.write_chunk("chunk-" + std::to_string(i));
      for (int polls = 0; received->load() <= i && polls < 5000; ++polls) co_await pause_for(2ms);
    }
    co_await writer.finish();
  });
  auto stream = open("/pieces");
  ASSERT_TRUE(stream) << stream.error().message;
  for (int i = 0; i < kPieces; ++i) {
    const auto chunk = loop_.run(stream->next_chunk());
    ASSERT_TRUE(chunk && *chunk) << i;
    EXPECT_EQ(**chunk, "chunk-" + std::to_string(i));
    ++*received;
  }
  EXPECT_EQ(loop_.run(stream->next_chunk()), end_of_body());
}

TEST_F(StreamTest, PausesASlowReaderAndLosesNothing) {
  constexpr std::size_t kPiece = 64 * 1024;
  constexpr std::size_t kTotal = 32 * 1024 * 1024;
  auto written = std::make_shared<std::atomic<std::size_t>>(0);
  start_server([written](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await writer.start_stream(200);
    std::string piece(kPiece, '\0');
    for (std::size_t offset = 0; offset < kTotal; offset += kPiece) {
      for (std::size_t i = 0; i < kPiece; ++i) piece[i] = pattern_byte(offset + i);
      if (!co_await writer.write_chunk(piece)) co_return;
      written->store(offset + kPiece);
    }
    co_await writer.finish();
  });
  auto stream = open("/large");
  ASSERT_TRUE(stream) << stream.error().message;

  // Nobody reads: the server stalls once the stream buffer and the sockets are full.
  std::size_t last = written->load();
  for (int quiet_polls = 0, polls = 0; quiet_polls < 20 && polls < 2000; ++polls) {
    std::this_thread::sleep_for(10ms);
    const std::size_t now = written->load();
    quiet_polls = now == last ? quiet_polls + 1 : 0;
    last = now;
  }
  EXPECT_LT(written->load(), kTotal);
  EXPECT_GT(stream->buffered_bytes(), 0u);
  EXPECT_LE(stream->buffered_bytes(), kDefaultStreamBufferBytes + 64 * 1024);

  const auto read_all = [&]() -> asio::awaitable<std::expected<std::size_t, std::string>> {
    std::size_t offset = 0;
    std::size_t peak = 0;
    for (;;) {
      peak = std::max(peak, stream->buffered_bytes());
      auto chunk = co_await stream->next_chunk();
      if (!chunk) co_return std::unexpected(chunk.error().message);
      if (!*chunk) break;
      for (char c : **chunk) {
        if (c != pattern_byte(offset)) co_return std::unexpected("wrong byte at " + std::to_string(offset));
        ++offset;
      }
    }
    if (peak > kDefaultStreamBufferBytes + 64 * 1024) co_return std::unexpected("buffered " + std::to_string(peak));
    co_return offset;
  };
  const auto total = loop_.run(read_all());
  ASSERT_TRUE(total) << total.error();
  EXPECT_EQ(*total, kTotal);
}

// Writes "first", waits for `go`, then writes a heartbeat every few milliseconds until a write
// fails, which it reports through `closed`.
net::Handler heartbeat_until_closed(std::shared_ptr<Signal> go, std::shared_ptr<Signal> closed) {
  return [go, closed](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await writer.start_stream(200);
    co_await writer.write_chunk("first");
    co_await go->wait_async();
    for (int beats = 0; beats < 5000; ++beats) {
      if (!co_await writer.write_chunk("beat")) {
        closed->set();
        co_return;
      }
      co_await pause_for(3ms);
    }
  };
}

TEST_F(StreamTest, DroppingTheStreamClosesTheConnection) {
  auto go = std::make_shared<Signal>();
  auto closed = std::make_shared<Signal>();
  go->set();
  start_server(heartbeat_until_closed(go, closed));
  {
    auto stream = open("/beats");
    ASSERT_TRUE(stream) << stream.error().message;
    EXPECT_EQ(loop_.run(stream->next_chunk()), piece("first"));
    EXPECT_TRUE(loop_.run(stream->next_chunk()));
  }
  EXPECT_TRUE(closed->wait());
}

TEST_F(StreamTest, CancellingAWaitingReadStopsTheTransfer) {
  auto go = std::make_shared<Signal>();
  auto closed = std::make_shared<Signal>();
  start_server(heartbeat_until_closed(go, closed));
  auto stream = open("/quiet");
  ASSERT_TRUE(stream) << stream.error().message;
  ASSERT_EQ(loop_.run(stream->next_chunk()), piece("first"));

  auto strand = asio::make_strand(loop_.executor());
  asio::cancellation_signal cancel;
  auto waiting = asio::co_spawn(strand, stream->next_chunk(), asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
  // The server says nothing until `go`, so only the cancellation can end this read. It is sent
  // again until it lands, in case the read had not begun waiting yet.
  for (int tries = 0; tries < 500 && waiting.wait_for(20ms) != std::future_status::ready; ++tries) {
    asio::post(strand, [&cancel] { cancel.emit(asio::cancellation_type::terminal); });
  }
  ASSERT_EQ(waiting.wait_for(0ms), std::future_status::ready);
  const auto chunk = waiting.get();
  ASSERT_FALSE(chunk);
  EXPECT_EQ(chunk.error().kind, HttpErrorKind::Cancelled);

  go->set();
  EXPECT_TRUE(closed->wait());
  const auto after = loop_.run(stream->next_chunk());
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().kind, HttpErrorKind::Cancelled);
}

// A reader started with no cancellation slot, still waiting when its executor stops, must not be
// kept alive by its own transfer: the stop that would end the read never runs.
TEST_F(StreamTest, AStoppedExecutorFreesAReaderThatIsStillWaiting) {
  auto go = std::make_shared<Signal>();
  auto closed = std::make_shared<Signal>();
  start_server(heartbeat_until_closed(go, closed));
  auto io = std::make_unique<asio::io_context>();
  auto client = std::make_unique<Client>(io->get_executor());
  auto frame_guard = std::make_shared<int>(0);
  std::weak_ptr<int> frame_alive = frame_guard;
  auto first_read = std::make_shared<Signal>();
  auto reader = [](const Client& client, Request request, [[maybe_unused]] std::shared_ptr<int> guard,
                   std::shared_ptr<Signal> first_read) -> asio::awaitable<void> {
    auto stream = co_await client.stream(std::move(request));
    if (!stream) co_return;
    auto first = co_await stream->next_chunk();
    first_read->set();
    auto never = co_await stream->next_chunk();
    (void)first;
    (void)never;
  };
  asio::co_spawn(*io, reader(*client, request("/quiet"), std::move(frame_guard), first_read), asio::detached);
  std::thread runner([&io] { io->run_for(std::chrono::seconds(20)); });
  ASSERT_TRUE(first_read->wait());
  // Let the second read reach the transfer before the executor stops.
  std::this_thread::sleep_for(100ms);
  io->stop();
  runner.join();
  client.reset();
  io.reset();
  EXPECT_TRUE(frame_alive.expired());
  go->set();
  EXPECT_TRUE(closed->wait());
}

TEST_F(StreamTest, GivesAnyStatusWithItsBody) {
  start_server([](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    nlohmann::ordered_json body;
    body["error"] = "missing";
    co_await writer.send(net::json_response(404, body));
  });
  auto stream = open("/absent");
  ASSERT_TRUE(stream) << stream.error().message;
  EXPECT_EQ(stream->status(), 404);
  EXPECT_EQ(stream->headers().get("content-type"), "application/json");
  EXPECT_EQ(loop_.run(stream->next_chunk()), piece(R"({"error":"missing"})"));
  EXPECT_EQ(loop_.run(stream->next_chunk()), end_of_body());
}

TEST_F(StreamTest, EndsAStreamThatFallsSilent) {
  auto release = std::make_shared<Signal>();
  start_server([release](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await writer.start_stream(200);
    co_await writer.write_chunk("h");
    co_await release->wait_async();
  });
  Request silent = request("/silent");
  silent.low_speed_timeout = 1s;
  auto stream = loop_.run(client_.stream(silent));
  ASSERT_TRUE(stream) << stream.error().message;
  EXPECT_EQ(loop_.run(stream->next_chunk()), piece("h"));
  const auto end = loop_.run(stream->next_chunk());
  release->set();
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().kind, HttpErrorKind::Timeout);
}

TEST_F(StreamTest, ReportsAConnectionCutMidBody) {
  start_server([](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await writer.start_stream(200);
    co_await writer.write_chunk("partial");
    // Returning without finish() ends the connection with the body unfinished.
  });
  auto stream = open("/cut");
  ASSERT_TRUE(stream) << stream.error().message;
  EXPECT_EQ(loop_.run(stream->next_chunk()), piece("partial"));
  const auto end = loop_.run(stream->next_chunk());
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().kind, HttpErrorKind::Other);
  EXPECT_FALSE(end.error().message.empty());
}

TEST_F(StreamTest, NextBytesJoinsEveryPieceThatArrivedWhileTheReaderWasAway) {
  constexpr int kPieces = 200;
  std::string whole;
  for (int i = 0; i < kPieces; ++i) whole += "chunk-" + std::to_string(i) + ";";
  start_server([](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await writer.start_stream(200);
    for (int i = 0; i < kPieces; ++i) co_await writer.write_chunk("chunk-" + std::to_string(i) + ";");
    co_await writer.finish();
  });
  auto stream = open("/backlog");
  ASSERT_TRUE(stream) << stream.error().message;
  wait_buffered(*stream, whole.size());
  ASSERT_EQ(stream->buffered_bytes(), whole.size());
  EXPECT_EQ(loop_.run(stream->next_bytes()), piece(whole));
  EXPECT_EQ(stream->buffered_bytes(), 0u);
  EXPECT_EQ(loop_.run(stream->next_bytes()), end_of_body());
}

TEST_F(StreamTest, NextBytesKeepsASlowReaderBoundedAndInOrder) {
  constexpr std::size_t kPiece = 16 * 1024;
  constexpr std::size_t kTotal = 8 * 1024 * 1024;
  start_server([](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await writer.start_stream(200);
    std::string piece(kPiece, '\0');
    for (std::size_t offset = 0; offset < kTotal; offset += kPiece) {
      for (std::size_t i = 0; i < kPiece; ++i) piece[i] = pattern_byte(offset + i);
      if (!co_await writer.write_chunk(piece)) co_return;
    }
    co_await writer.finish();
  });
  auto stream = open("/large");
  ASSERT_TRUE(stream) << stream.error().message;
  // Each read takes a whole backlog, never more than the stream buffer lets in.
  const auto read_all = [&]() -> asio::awaitable<std::expected<std::size_t, std::string>> {
    std::size_t offset = 0;
    for (int reads = 0;; ++reads) {
      if (reads % 8 == 0) co_await pause_for(20ms);
      auto bytes = co_await stream->next_bytes();
      if (!bytes) co_return std::unexpected(bytes.error().message);
      if (!*bytes) break;
      if ((*bytes)->empty()) co_return std::unexpected("an empty read at " + std::to_string(offset));
      if ((*bytes)->size() > kDefaultStreamBufferBytes + 64 * 1024) {
        co_return std::unexpected("read " + std::to_string((*bytes)->size()) + " bytes at once");
      }
      for (char c : **bytes) {
        if (c != pattern_byte(offset)) co_return std::unexpected("wrong byte at " + std::to_string(offset));
        ++offset;
      }
    }
    co_return offset;
  };
  const auto total = loop_.run(read_all());
  ASSERT_TRUE(total) << total.error();
  EXPECT_EQ(*total, kTotal);
}

TEST_F(StreamTest, NextBytesGivesWhatArrivedBeforeACut) {
  start_server([](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await writer.start_stream(200);
    co_await writer.write_chunk("par");
    co_await writer.write_chunk("tial");
  });
  auto stream = open("/cut");
  ASSERT_TRUE(stream) << stream.error().message;
  std::string received;
  for (int reads = 0; reads < 10; ++reads) {
    const auto bytes = loop_.run(stream->next_bytes());
    ASSERT_TRUE(bytes) << "after " << received;
    if (!*bytes) break;
    received += **bytes;
    if (received == "partial") break;
  }
  EXPECT_EQ(received, "partial");
  const auto end = loop_.run(stream->next_bytes());
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().kind, HttpErrorKind::Other);
}

// A reader on another execution context than the client's, waiting for the next piece when its
// own context ends: it goes with that context, and the piece that then arrives is dropped by the
// client's side without resuming it or touching the ended context.
TEST_F(StreamTest, AReaderWhoseOwnContextEndsWhileItWaitsGoesWithIt) {
  auto go = std::make_shared<Signal>();
  auto closed = std::make_shared<Signal>();
  start_server(heartbeat_until_closed(go, closed));
  auto stream = open("/beats");
  ASSERT_TRUE(stream) << stream.error().message;
  struct FrameProbe {
    std::shared_ptr<std::atomic<bool>> destroyed;
    ~FrameProbe() { destroyed->store(true); }
  };
  auto destroyed = std::make_shared<std::atomic<bool>>(false);
  auto resumed = std::make_shared<std::atomic<bool>>(false);
  auto first_read = std::make_shared<Signal>();
  auto reader_io = std::make_unique<asio::io_context>(1);
  auto work = asio::make_work_guard(*reader_io);
  std::thread reader_thread([&reader_io] { reader_io->run(); });
  auto read = [&stream, destroyed, resumed, first_read]() -> asio::awaitable<void> {
    FrameProbe probe{destroyed};
    auto first = co_await stream->next_chunk();
    if (!first || !*first) co_return;
    first_read->set();
    // Nothing more comes until `go`: this read waits.
    auto next = co_await stream->next_chunk();
    resumed->store(true);
  };
  asio::co_spawn(*reader_io, read(), asio::detached);
  ASSERT_TRUE(first_read->wait());
  work.reset();
  reader_io->stop();
  reader_thread.join();
  reader_io.reset();
  EXPECT_TRUE(destroyed->load()) << "the waiting reader outlived its context";
  go->set();
  // The first beat met the dropped wait; the later ones queue.
  wait_buffered(*stream, 1);
  EXPECT_GT(stream->buffered_bytes(), 0u);
  EXPECT_FALSE(resumed->load());
}

// A reader busy with what it took holds the transfer back (HTTP/1: the bytes wait in the socket)
// until it reads again, or, when it stays away, only for a moment. At every pace every byte
// arrives once and in order, and the end arrives too, also when it came while the transfer was
// held back.
TEST_F(StreamTest, AReaderAtAnyPaceTakesEveryByteAndTheEnd) {
  constexpr std::size_t kPieces = 600;
  const auto piece_size = [](std::size_t index) { return 1 + (index * 53) % 200; };
  std::size_t total = 0;
  for (std::size_t i = 0; i < kPieces; ++i) total += piece_size(i);
  start_server([piece_size](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await writer.start_stream(200);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < kPieces; ++i) {
      std::string piece(piece_size(i), '\0');
      for (char& byte : piece) byte = pattern_byte(offset++);
      if (!co_await writer.write_chunk(piece)) co_return;
      if (i % 100 == 99) co_await pause_for(1ms);
    }
    co_await writer.finish();
  });
  struct Case {
    std::string name;
    std::chrono::microseconds busy;  // after each read
    bool joined;                     // next_bytes, else next_chunk
  };
  const Case cases[] = {
      {"keeps up, joined", 0us, true},         {"keeps up, piece by piece", 0us, false},
      {"busy a moment, joined", 200us, true},  {"busy a moment, piece by piece", 200us, false},
      {"away a while, joined", 3000us, true},  {"away a while, piece by piece", 3000us, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = open("/paced");
    ASSERT_TRUE(stream) << stream.error().message;
    const auto read_all = [&]() -> asio::awaitable<std::expected<std::size_t, std::string>> {
      std::size_t offset = 0;
      for (int reads = 0; reads < 100000; ++reads) {
        std::expected<std::optional<std::string>, HttpError> bytes;
        if (c.joined) {
          bytes = co_await stream->next_bytes();
        } else {
          bytes = co_await stream->next_chunk();
        }
        if (!bytes) co_return std::unexpected(bytes.error().message);
        if (!*bytes) co_return offset;
        for (char byte : **bytes) {
          if (byte != pattern_byte(offset)) co_return std::unexpected("wrong byte at " + std::to_string(offset));
          ++offset;
        }
        if (c.busy.count() > 0 && reads % 8 == 0) {
          asio::steady_timer timer(co_await asio::this_coro::executor, c.busy);
          co_await timer.async_wait(asio::use_awaitable);
        }
      }
      co_return std::unexpected(std::string("no end"));
    };
    const auto read = loop_.run(read_all());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, total);
  }
}

// A body read from coroutines on other threads than the client's own loop (as the sealed client
// runs its transfers): reads that find pieces queued and reads that wait, next_chunk and
// next_bytes mixed, a buffer small enough that the transfer pauses and the reader's side resumes
// it. Every byte arrives once and in order, and no read resumes on the client's thread.
TEST_F(StreamTest, AReaderOnOtherThreadsTakesEveryByteInOrder) {
  struct Case {
    std::size_t buffer_bytes;
    std::size_t pieces;
    std::size_t largest_piece;
  };
  const Case cases[] = {{kDefaultStreamBufferBytes, 3000, 120}, {4096, 1500, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer_bytes);
    const auto piece_size = [c](std::size_t index) { return 1 + (index * 37) % c.largest_piece; };
    std::size_t total = 0;
    for (std::size_t i = 0; i < c.pieces; ++i) total += piece_size(i);
    start_server([c, piece_size](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
      co_await writer.start_stream(200);
      std::size_t offset = 0;
      for (std::size_t i = 0; i < c.pieces; ++i) {
        std::string piece(piece_size(i), '\0');
        for (char& byte : piece) byte = pattern_byte(offset++);
        if (!co_await writer.write_chunk(piece)) co_return;
      }
      co_await writer.finish();
    });
    asio::io_context client_io(1);
    auto work = asio::make_work_guard(client_io);
    std::thread client_thread([&client_io] { client_io.run(); });
    const std::thread::id client_thread_id = client_thread.get_id();
    {
      Client client(client_io.get_executor(), ClientOptions{c.buffer_bytes});
      auto stream = loop_.run(client.stream(request("/pieces")));
      ASSERT_TRUE(stream) << stream.error().message;
      const auto read_all = [&]() -> asio::awaitable<std::expected<std::size_t, std::string>> {
        std::size_t offset = 0;
        for (int reads = 0;; ++reads) {
          if (reads % 64 == 63) co_await pause_for(1ms);
          // Awaited apart: g++ 12 mishandles a co_await inside a conditional expression.
          std::expected<std::optional<std::string>, HttpError> bytes;
          if (reads % 2 == 0) {
            bytes = co_await stream->next_bytes();
          } else {
            bytes = co_await stream->next_chunk();
          }
          if (std::this_thread::get_id() == client_thread_id) co_return std::unexpected("a read resumed on the client's thread");
          if (!bytes) co_return std::unexpected(bytes.error().message);
          if (!*bytes) break;
          for (char byte : **bytes) {
            if (byte != pattern_byte(offset)) co_return std::unexpected("wrong byte at " + std::to_string(offset));
            ++offset;
          }
        }
        co_return offset;
      };
      const auto read = loop_.run(read_all());
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(*read, total);
    }
    work.reset();
    client_thread.join();
  }
}

}  // namespace
}  // namespace zanvel::http
