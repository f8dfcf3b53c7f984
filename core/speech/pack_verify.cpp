#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "core/speech/model_packs.h"
#include "core/speech/pack_steps.h"
#include "core/util/unique_fd.h"

namespace zanvel::speech {
namespace {

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string to_hex(const unsigned char* bytes, unsigned int length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return hex;
}

std::expected<std::string, SpeechModelError> sha256_of(int fd, const std::filesystem::path& file) {
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return std::unexpected(SpeechModelError::cache_io("SHA-256 is not available"));
  }
  std::array<unsigned char, 8192> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(SpeechModelError::cache_io(detail::system_error_at(errno, file)));
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &length);
  return to_hex(digest.data(), length);
}

}  // namespace

std::expected<void, SpeechModelError> verify_file(const SpeechModelPack& pack, const std::filesystem::path& file) {
  util::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(SpeechModelError::cache_io(detail::system_error_at(errno, file)));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(SpeechModelError::cache_io(detail::system_error_at(errno, file)));
  }
  if (static_cast<std::uint64_t>(info.st_size) != pack.size) {
    return std::unexpected(SpeechModelError::verification(pack.file));
  }
  auto digest = sha256_of(fd.get(), file);
  if (!digest) return std::unexpected(digest.error());
  if (*digest != pack.sha256) return std::unexpected(SpeechModelError::verification(pack.file));
  return {};
}

}  // namespace zanvel::speech
