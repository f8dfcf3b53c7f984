// The publisher check of a Windows setup program before it may run. This build runs no Windows
// program and has no Windows trust store: the check reads the file's PE certificate table, and
// a file without one fails as unsigned, a file with one as signed by an untrusted root. Blocking;
// stateless, safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/updater/staged_release.h"
#include "core/updater/update_error.h"

namespace zanvel::updater {

// The signer's display name when it matches `expected_publisher`.
using SignerVerifier = std::function<std::expected<std::string, UpdateError>(const std::filesystem::path& file,
                                                                            std::string_view expected_publisher)>;

std::expected<std::string, UpdateError> verify_authenticode_signer(const std::filesystem::path& file,
                                                                   std::string_view expected_publisher);

struct VerifiedWindowsSetup {
  std::string version;
  std::filesystem::path setup_path;
  std::string signer;

  std::string debug() const;
};

// Refuses a stage not for Windows; deletes the staged file when the signer check fails.
std::expected<VerifiedWindowsSetup, UpdateError> check_setup_publisher(const StagedRelease& staged,
                                                                       std::string_view expected_publisher,
                                                                       const SignerVerifier& verifier =
                                                                           verify_authenticode_signer);

}  // namespace zanvel::updater
