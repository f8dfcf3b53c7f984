#include "core/cloud_coding/selftest_restore.h"

#include "core/cloud_coding/models_json.h"
#include "core/util/atomic_write.h"
#include "core/util/read_file.h"

namespace zanvel::cloud_coding::selftest {
namespace {

std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  return error ? std::filesystem::absolute(path).lexically_normal() : canonical;
}

}  // namespace

bool VekFilesSnapshot::is_inside(const std::filesystem::path& folder, const std::filesystem::path& home) {
  const auto relative = resolved(folder).lexically_relative(resolved(home));
  return !relative.empty() && *relative.begin() != "..";
}

VekFilesSnapshot::VekFilesSnapshot(const std::filesystem::path& register_home, const std::filesystem::path& scratch_home) {
  if (is_inside(register_home, scratch_home)) return;
  const std::filesystem::path models = vek_models_path(register_home);
  const std::filesystem::path casual = register_home / ".zanvel" / "agents" / "casual";
  for (const auto& path : {models, models.parent_path() / "auth.json", casual / "models.json", casual / "auth.json"}) {
    Kept kept{path, std::nullopt};
    auto bytes = util::read_file_if_present(path);
    // A file that cannot be read cannot be put back: leave it to the checks, which only rewrite it.
    if (!bytes) continue;
    kept.bytes = std::move(*bytes);
    std::error_code error;
    if (kept.bytes) kept.mode = std::filesystem::status(path, error).permissions();
    kept_.push_back(std::move(kept));
  }
}

VekFilesSnapshot::~VekFilesSnapshot() {
  for (const Kept& kept : kept_) {
    std::error_code error;
    if (!kept.bytes) {
      std::filesystem::remove(kept.path, error);
      continue;
    }
    if (!util::atomic_write::write_file_atomic(kept.path, *kept.bytes)) continue;
    std::filesystem::permissions(kept.path, kept.mode, error);
  }
}

}  // namespace zanvel::cloud_coding::selftest
