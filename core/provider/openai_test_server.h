// Test support for the back-end tests: a loopback server that records each request and answers
// with a scripted status and body, streamed in pieces of a chosen size. For tests only.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/http/client.h"
#include "core/net/http_server.h"
#include "core/provider/stream.h"
#include "core/runtime/task.h"
#include "core/provider/vek_signin/test_support.h"

namespace zanvel::provider::testing {

struct ScriptedReply {
  unsigned status = 200;
  std::string body;
  std::size_t piece_bytes = 0;  // 0: the whole body in one piece
  std::string content_type = "text/event-stream";
};

class MockService {
 public:
  MockService() : runtime_(make_runtime()) {
    auto server = net::HttpServer::start(
        runtime_->executor(), [this](const net::Request& request, net::ResponseWriter& writer) {
          return serve(take(request), writer);
        });
    if (!server) std::abort();
    server_ = std::move(*server);
  }
  ~MockService() { server_->stop(); }

  // Replies are used in order; the last one repeats.
  void script(std::vector<ScriptedReply> replies) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
  }
  std::vector<net::Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  std::string base() const { return server_->base_url(); }
  runtime::Runtime& runtime() { return *runtime_; }
  // A new client each time, so that no request rides on a connection an earlier reply closed.
  std::shared_ptr<::zanvel::http::Client> client() const {
    return std::make_shared<::zanvel::http::Client>(runtime_->executor());
  }

 private:
  // A plain coroutine (no lambda captures) so that nothing it uses can go away while it runs.
  static boost::asio::awaitable<void> serve(ScriptedReply reply, net::ResponseWriter& writer) {
    ::zanvel::http::Headers headers;
    headers.add("Content-Type", reply.content_type);
    co_await writer.start_stream(reply.status, std::move(headers));
    const std::size_t step = reply.piece_bytes == 0 ? reply.body.size() : reply.piece_bytes;
    for (std::size_t at = 0; at < reply.body.size(); at += step) {
      co_await writer.write_chunk(std::string_view(reply.body).substr(at, step));
    }
    co_await writer.finish();
  }

  ScriptedReply take(const net::Request& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (replies_.empty()) return {404, "", 0, "text/plain"};
    ScriptedReply reply = replies_.front();
    if (replies_.size() > 1) replies_.erase(replies_.begin());
    return reply;
  }

  std::unique_ptr<runtime::Runtime> runtime_;
  std::unique_ptr<net::HttpServer> server_;
  std::mutex mutex_;
  std::vector<ScriptedReply> replies_;
  std::vector<net::Request> requests_;
};

inline boost::asio::awaitable<std::vector<StreamEvent>> read_all_events(http::EventReceiver events) {
  std::vector<StreamEvent> out;
  while (auto event = co_await events.recv()) out.push_back(std::move(*event));
  co_return out;
}

// Runs a stream task (made from its sender) and reads every event it sends until it ends.
template <class MakeTask>
std::vector<StreamEvent> collect_stream(runtime::Runtime& runtime, MakeTask make_task) {
  auto [sender, receiver] = http::event_channel();
  runtime::spawn(runtime, make_task(std::move(sender)));
  return runtime.block_on(read_all_events(std::move(receiver)));
}

// The chunks of a stream as one JSON array, and the failure message that ended it ("" if none).
inline std::pair<Json, std::string> chunks_and_failure(const std::vector<StreamEvent>& events) {
  Json chunks = Json::array();
  std::string failure;
  for (const auto& event : events) {
    if (event.is_chunk()) chunks.push_back(event.chunk());
    else failure = event.error().message();
  }
  return {chunks, failure};
}

}  // namespace zanvel::provider::testing
