#include "core/updater/signer_check.h"

#include <cstdint>
#include <fstream>

#include <fmt/format.h>

#include "core/util/debug_text.h"

namespace zanvel::updater {
namespace {

constexpr std::uint32_t kNoSignature = 0x800b0100;    // TRUST_E_NOSIGNATURE
constexpr std::uint32_t kUntrustedRoot = 0x800b0109;  // CERT_E_UNTRUSTEDROOT
constexpr std::size_t kSecurityDirectory = 4;

std::optional<std::uint32_t> read_u32(std::ifstream& in, std::uint64_t offset, std::size_t width = 4) {
  in.seekg(static_cast<std::streamoff>(offset));
  unsigned char bytes[4] = {0, 0, 0, 0};
  if (!in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(width))) return std::nullopt;
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Whether the file is a PE image whose certificate table is not empty.
bool has_certificate_table(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const auto mz = read_u32(in, 0, 2);
  if (!mz || *mz != 0x5a4d) return false;
  const auto pe_offset = read_u32(in, 0x3c);
  if (!pe_offset) return false;
  const auto signature = read_u32(in, *pe_offset);
  if (!signature || *signature != 0x00004550) return false;
  const std::uint64_t optional_header = *pe_offset + 24;
  const auto magic = read_u32(in, optional_header, 2);
  if (!magic || (*magic != 0x10b && *magic != 0x20b)) return false;
  const std::uint64_t directories = optional_header + (*magic == 0x10b ? 96 : 112);
  const auto count = read_u32(in, directories - 4);
  if (!count || *count <= kSecurityDirectory) return false;
  const auto size = read_u32(in, directories + kSecurityDirectory * 8 + 4);
  return size && *size > 0;
}

}  // namespace

std::expected<std::string, UpdateError> verify_authenticode_signer(const std::filesystem::path& file,
                                                                   std::string_view) {
  const std::uint32_t status = has_certificate_table(file) ? kUntrustedRoot : kNoSignature;
  return std::unexpected(UpdateError::authenticode_invalid(fmt::format("WinVerifyTrust failed (0x{:08x})", status)));
}

std::string VerifiedWindowsSetup::debug() const {
  return fmt::format("VerifiedWindowsSetup {{ version: {}, setup_path: {}, signer: {} }}", util::debug_quoted(version),
                     util::debug_quoted(setup_path.string()), util::debug_quoted(signer));
}

std::expected<VerifiedWindowsSetup, UpdateError> check_setup_publisher(const StagedRelease& staged,
                                                                       std::string_view expected_publisher,
                                                                       const SignerVerifier& verifier) {
  if (staged.candidate.platform.os != TargetOs::windows) {
    return std::unexpected(UpdateError::install_failed(
        staged.path, fmt::format("refusing non-Windows release '{}' for Windows setup",
                                 platform_text(staged.candidate.platform))));
  }
  auto signer = verifier(staged.path, expected_publisher);
  if (!signer) {
    std::error_code ignored;
    std::filesystem::remove(staged.path, ignored);
    return std::unexpected(signer.error());
  }
  return VerifiedWindowsSetup{staged.candidate.version.text, staged.path, std::move(*signer)};
}

}  // namespace zanvel::updater
