// Installing a staged release in place of the running build. On Linux the stage is read once and
// proven again against the signature kept beside it, then those very bytes are unpacked and placed
// all or nothing into the user's folders on the runtime's blocking pool while the app keeps
// running; the stage goes only after success. A failed install leaves the old files and the app
// as they were. It does not quit or restart; its callers do.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/runtime.h"
#include "core/updater/linux_install.h"
#include "core/updater/staged_release.h"
#include "core/updater/update_error.h"

namespace zanvel::updater_service {

struct HandOverInputs {
  // <home>/pending/zanvel.
  std::filesystem::path staging_folder;
  // 32 raw bytes.
  std::string release_key;
  updater::LinuxInstallPaths paths;
  std::uint64_t max_unpacked_bytes = updater::kMaxUnpackedBytes;
};

// The staged file's bytes, read once and proven against "<file>.sig" with `release_key`: the
// install unpacks these very bytes, never the file again. A stage that fails loses its file and
// its signature, so that nothing is staged any more.
std::expected<std::string, updater::UpdateError> read_verified_stage(const updater::StagedRelease& staged,
                                                                     const std::string& release_key);

// Blocking: the proof, the install of the proven bytes, then the staging folder's removal; one
// install of the process at a time.
std::expected<updater::LinuxInstallReport, updater::UpdateError> install_staged_release(
    const HandOverInputs& inputs, const updater::StagedRelease& staged);

// install_staged_release on `runtime`'s blocking pool. A stage for another OS is refused as its
// publisher check refuses it: this build runs no Windows setup program.
boost::asio::awaitable<std::expected<updater::LinuxInstallReport, updater::UpdateError>> hand_over_to_setup(
    runtime::Runtime& runtime, HandOverInputs inputs, updater::StagedRelease staged);

}  // namespace zanvel::updater_service
