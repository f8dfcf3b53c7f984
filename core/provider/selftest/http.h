// Pieces the provider self-tests share: a scratch folder inside the home folder, a streamed
// generation gathered with its heard text, and the "local-routing" test. Each runs in the
// self-test's task on its runtime.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/provider/provider_error.h"
#include "core/provider/provider_store.h"
#include "core/selftest/context.h"
#include "core/util/scratch_folder.h"

namespace zanvel::provider::selftest_http {

// The time limit of each exchange with the mock.
inline constexpr std::chrono::milliseconds kTimeLimit{15'000};

// One line of the report, on stdout.
void say(std::string_view line);

// Scratch folders "<parent>/.tmpXXXXXX" for the self-tests' stores.
using util::ScratchFolder;

// A store on `folder` (provider file, home and profile), an empty environment, no account, and
// its keys in a self-test secret item of the folder named after the provider file
// ("zanvel-secrets.selftest.<file stem>").
std::expected<std::shared_ptr<Provider>, std::string> open_store(const std::filesystem::path& provider_file,
                                                                 const std::filesystem::path& folder,
                                                                 std::optional<std::string> vek_google_key,
                                                                 boost::asio::any_io_executor executor);

// A streamed generation with the store's current settings: {"parts": every part in arrival order,
// "role": "model"}; `heard` receives the visible text of each chunk. A chunk with an "error"
// object fails with "{model}: {message}".
boost::asio::awaitable<std::expected<Json, ProviderError>> stream_content(std::shared_ptr<Provider> provider,
                                                                         std::string model, GeminiRequest request,
                                                                         std::chrono::milliseconds timeout,
                                                                         std::function<void(const std::string&)> heard);

// The visible text of a streamed generation and the name of its last function call.
struct CollectedStream {
  std::string text;
  std::string call_name;
};

// Streams `request` with the model "gemini-4-hydrogen" through the back-end of `settings`; any
// failure event ends the collection with that failure.
boost::asio::awaitable<std::expected<CollectedStream, ProviderError>> collect_stream(ProviderContext context,
                                                                                    ResolvedSettings settings,
                                                                                    GeminiRequest request);

// One route of a claimed endpoint, one-shot then streamed: text `expected`, one call "remember"
// with n = 7.
boost::asio::awaitable<bool> check_local_route(std::shared_ptr<Provider> provider, GeminiRequest request,
                                               std::string expected);

// The "local-routing" self-test.
boost::asio::awaitable<bool> local_routing(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::provider::selftest_http
