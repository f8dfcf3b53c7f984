// The update check: fetch the signed manifest of this OS, refuse it when it has expired or is
// older than one accepted before, compare it with the running build and choose this platform's
// artifact. Downloads nothing else; writes only the highest manifest sequence accepted. Runs on
// the runtime; the two requests go one after the other.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "core/updater/artifact.h"
#include "core/updater/release_http.h"

namespace zanvel::updater {

struct Available {
  ReleaseCandidate candidate;
};
struct UpToDate {
  std::string current;
  std::string latest;
};
struct AheadOfLatest {
  std::string current;
  std::string latest;
};
using UpdateCheck = std::variant<Available, UpToDate, AheadOfLatest>;

boost::asio::awaitable<std::expected<UpdateCheck, UpdateError>> check(const UpdaterClient& client, RunningBuild running);

// The strict form: a release that is not newer is AlreadyUpToDate or DowngradeRefused.
boost::asio::awaitable<std::expected<ReleaseCandidate, UpdateError>> latest_release(const UpdaterClient& client,
                                                                                   RunningBuild running);

}  // namespace zanvel::updater
