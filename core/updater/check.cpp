#include "core/updater/check.h"

#include "core/updater/release_state.h"

namespace zanvel::updater {
namespace {

boost::asio::awaitable<std::expected<VerifiedRelease, UpdateError>> fetch_verified(const UpdaterClient& client) {
  const UpdaterConfig& config = client.config();
  auto manifest_at = manifest_url(config);
  if (!manifest_at) co_return std::unexpected(manifest_at.error());
  auto signature_at = signature_url(config);
  if (!signature_at) co_return std::unexpected(signature_at.error());
  auto manifest = co_await release_http::get_limited(client, *manifest_at, release_http::kManifestLimit);
  if (!manifest) co_return std::unexpected(manifest.error());
  auto signature = co_await release_http::get_limited(client, *signature_at, release_http::kSignatureLimit);
  if (!signature) co_return std::unexpected(signature.error());
  auto release = parse_signed_manifest(*manifest, *signature, config.release_key, config.os);
  if (!release) co_return std::unexpected(release.error());
  if (auto fresh = check_freshness(*release, config.state_folder, std::chrono::system_clock::now()); !fresh) {
    co_return std::unexpected(fresh.error());
  }
  co_return std::move(*release);
}

std::expected<ReleaseCandidate, UpdateError> choose(const UpdaterClient& client, VerifiedRelease release,
                                                    const RunningBuild& running) {
  const UpdaterConfig& config = client.config();
  return select_artifact(std::move(release), running, config.os, config.arch, config, config.max_download_bytes);
}

}  // namespace

boost::asio::awaitable<std::expected<UpdateCheck, UpdateError>> check(const UpdaterClient& client, RunningBuild running) {
  auto release = co_await fetch_verified(client);
  if (!release) co_return std::unexpected(release.error());
  const auto order = release_order(*release, running);
  if (order == std::strong_ordering::less) {
    co_return AheadOfLatest{format_version_label(running), format_release_label(*release)};
  }
  if (order == std::strong_ordering::equal) {
    co_return UpToDate{format_version_label(running), format_release_label(*release)};
  }
  auto candidate = choose(client, std::move(*release), running);
  if (!candidate) co_return std::unexpected(candidate.error());
  co_return Available{std::move(*candidate)};
}

boost::asio::awaitable<std::expected<ReleaseCandidate, UpdateError>> latest_release(const UpdaterClient& client,
                                                                                   RunningBuild running) {
  auto release = co_await fetch_verified(client);
  if (!release) co_return std::unexpected(release.error());
  co_return choose(client, std::move(*release), running);
}

}  // namespace zanvel::updater
