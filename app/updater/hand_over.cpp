#include "app/updater/hand_over.h"

#include <mutex>

#include "core/release/signature.h"
#include "core/updater/download.h"
#include "core/updater/signer_check.h"
#include "core/util/read_file.h"

namespace zanvel::updater_service {
namespace {

using updater::UpdateError;

void drop_stage_file(const updater::StagedRelease& staged) {
  std::error_code ignored;
  std::filesystem::remove(staged.path, ignored);
  std::filesystem::remove(updater::signature_path_of(staged.path), ignored);
}

UpdateError other_os_refusal(const updater::StagedRelease& staged) {
  auto verified = updater::check_setup_publisher(staged, updater::kExpectedPublisher);
  if (!verified) return verified.error();
  return UpdateError::install_failed(staged.path, "a Windows setup program does not run here");
}

}  // namespace

std::expected<std::string, UpdateError> read_verified_stage(const updater::StagedRelease& staged,
                                                            const std::string& release_key) {
  const std::filesystem::path signature_path = updater::signature_path_of(staged.path);
  auto signature = util::read_whole_file(signature_path);
  if (!signature) {
    drop_stage_file(staged);
    return std::unexpected(UpdateError::invalid_artifact_signature("no signature kept beside the staged release"));
  }
  auto bytes = util::read_whole_file(staged.path);
  if (!bytes) {
    drop_stage_file(staged);
    return std::unexpected(UpdateError::io(staged.path, bytes.error().code));
  }
  if (auto verified = release::verify_ed25519(release_key, *bytes, *signature); !verified) {
    drop_stage_file(staged);
    return std::unexpected(UpdateError::invalid_artifact_signature(verified.error()));
  }
  return std::move(*bytes);
}

std::expected<updater::LinuxInstallReport, UpdateError> install_staged_release(const HandOverInputs& inputs,
                                                                               const updater::StagedRelease& staged) {
  // The away tick, the updates page and the cloud may install at once: one at a time.
  static std::mutex one_install;
  std::lock_guard lock(one_install);
  if (staged.candidate.platform.os != updater::TargetOs::linux) {
    return std::unexpected(other_os_refusal(staged));
  }
  auto bytes = read_verified_stage(staged, inputs.release_key);
  if (!bytes) return std::unexpected(bytes.error());
  auto report = updater::install_linux_release(staged, *bytes, inputs.paths, inputs.max_unpacked_bytes);
  if (!report) return std::unexpected(report.error());
  std::error_code ignored;
  std::filesystem::remove_all(inputs.staging_folder, ignored);
  return report;
}

boost::asio::awaitable<std::expected<updater::LinuxInstallReport, UpdateError>> hand_over_to_setup(
    runtime::Runtime& runtime, HandOverInputs inputs, updater::StagedRelease staged) {
  auto install = [inputs = std::move(inputs), staged = std::move(staged)] {
    return install_staged_release(inputs, staged);
  };
  co_return co_await runtime.spawn_blocking(std::move(install));
}

}  // namespace zanvel::updater_service
