// One libcurl easy handle set up from a Request: every option this client applies (time limits,
// TLS, HTTP/2, encodings, proxies, User-Agent), the request headers and body, and the parsing of
// the reply's status and header fields. The body goes to a sink the owner installs. Not
// thread-safe: the owner drives it from one thread or strand at a time.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

#include "core/http/headers.h"
#include "core/http/http_error.h"
#include "core/http/request.h"
#include "core/http/url_policy.h"

namespace zanvel::http::detail {

// Why the owner stopped a transfer from inside a callback, which libcurl reports only as a write
// error.
enum class AbortReason { None, TooLarge };

// How a request sends its method and body; each form sets its own libcurl options.
enum class MethodForm { NoBody, Get, WithBody, CustomWithBody };

// The options a request sets beyond those every request sets.
struct OptionSet {
  bool tls = false;
  MethodForm form = MethodForm::Get;
  bool operator==(const OptionSet&) const = default;
};

struct HeaderListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

// The header lines libcurl was last given on a kept handle, and the request fields they came from.
struct SentHeaders {
  std::vector<Headers::Field> fields;
  bool sends_body = false;
  HeaderList lines;
};

// A handle a caller keeps for one request after another. A request with the same OptionSet as
// the last one sets again every option that one set, so the handle is reset only between sets.
// A request with the same header fields as the last one is given the same header lines.
struct KeptHandle {
  CURL* easy = nullptr;
  std::optional<OptionSet> configured_for;  // none: unknown, reset before the next request
  SentHeaders sent_headers;
};

class HandlePool;

class EasyRequest {
 public:
  // Takes a piece of the body and returns what a curl write callback returns: `bytes.size()` when
  // taken, CURL_WRITEFUNC_PAUSE to have it handed again after a resume, 0 to fail the transfer.
  using BodySink = std::function<std::size_t(std::string_view bytes)>;
  // Runs once, when the final (non-1xx) status line and its header fields are in.
  using HeadersDone = std::function<void()>;

  static std::expected<std::unique_ptr<EasyRequest>, HttpError> create(Request request);
  // The same on `kept`, which is not cleaned up with the EasyRequest.
  static std::expected<std::unique_ptr<EasyRequest>, HttpError> create_on(KeptHandle& kept, Request request);
  // The same on a handle taken from `pool`, which gets it back with the EasyRequest. Destroy the
  // EasyRequest only once its handle is out of the multi handle.
  static std::expected<std::unique_ptr<EasyRequest>, HttpError> create_pooled(const std::shared_ptr<HandlePool>& pool,
                                                                             Request request);

  EasyRequest(const EasyRequest&) = delete;
  EasyRequest& operator=(const EasyRequest&) = delete;
  ~EasyRequest();

  CURL* handle() const { return easy_; }
  void set_body_sink(BodySink sink) { body_sink_ = std::move(sink); }
  void set_headers_done(HeadersDone done) { headers_done_ = std::move(done); }
  void set_abort_reason(AbortReason reason) { abort_reason_ = reason; }

  std::size_t max_response_bytes() const { return max_response_bytes_; }
  bool headers_complete() const { return headers_complete_; }
  long status() const;
  // Whether the reply came over HTTP/1.x (not HTTP/2), once its status line is in.
  bool is_http1() const;
  const Headers& headers() const { return headers_; }
  Headers take_headers() { return std::move(headers_); }

  // The error for a finished transfer's result, with libcurl's error text.
  HttpError error_for(CURLcode code) const;

 private:
  EasyRequest(CURL* easy, KeptHandle* kept, CheckedUrl url, Request request);
  static std::expected<std::unique_ptr<EasyRequest>, HttpError> make(KeptHandle* kept, Request request);
  // `fresh`: the handle holds no options of an earlier request with the same OptionSet.
  std::expected<void, HttpError> configure(bool fresh);
  std::expected<void, HttpError> set_shared_options();
  std::expected<void, HttpError> set_method_and_body();
  std::expected<void, HttpError> set_request_headers();
  std::expected<HeaderList, HttpError> header_lines(bool sends_body) const;
  std::expected<void, HttpError> set_tls_setup(bool fresh);

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* self);
  void take_header_line(std::string_view line);

  CURL* easy_ = nullptr;
  KeptHandle* kept_ = nullptr;  // none: the handle and its header lines are this request's own
  // Set for a pooled handle: `kept_` points into `pooled_`, which goes back to `pool_`.
  std::shared_ptr<HandlePool> pool_;
  std::unique_ptr<KeptHandle> pooled_;
  HeaderList header_lines_;
  CheckedUrl url_;
  Request request_;
  std::size_t max_response_bytes_;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  BodySink body_sink_;
  HeadersDone headers_done_;
  AbortReason abort_reason_ = AbortReason::None;
  std::vector<Headers::Field> pending_fields_;
  Headers headers_;
  bool headers_complete_ = false;
};

}  // namespace zanvel::http::detail
