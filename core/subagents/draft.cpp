#include "core/subagents/draft.h"

#include <system_error>

#include "core/log/log.h"
#include "core/util/atomic_write.h"
#include "core/util/utf8.h"

namespace zanvel::subagents::draft {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

void log_failure(std::string_view why) { log::write_line("subagents: screenshot for hand-off failed: " + std::string(why)); }

fs::path attachments_folder(const fs::path& job_file) {
  if (!job_file.has_parent_path()) {
    std::error_code error;
    return fs::temp_directory_path(error);
  }
  return job_file.parent_path() / "handoff-attachments";
}

// The saved screenshot's path, or none.
boost::asio::awaitable<std::optional<std::string>> save_screenshot(Subagents& registry, const std::string& name) {
  std::shared_ptr<ScreenshotPort> port = registry.lock()->screenshot;
  if (!port) {
    log_failure("screen capture unavailable");
    co_return std::nullopt;
  }
  auto image = co_await port->capture();
  if (!image) {
    log_failure(image.error());
    co_return std::nullopt;
  }
  if (image->empty()) {
    log_failure("empty capture");
    co_return std::nullopt;
  }
  fs::path folder = attachments_folder(registry.file());
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    log_failure(error.message());
    co_return std::nullopt;
  }
  const char* extension = image->size() > 7 && image->starts_with(kPngSignature) ? "png" : "jpg";
  fs::path path = folder / ("zanvel-handoff-" + name + "." + extension);
  if (auto written = util::atomic_write::write_private_file(path, *image); !written) {
    log_failure(written.error().to_string());
    co_return std::nullopt;
  }
  co_return util::utf8_lossy(path.native());
}

}  // namespace

boost::asio::awaitable<std::vector<std::string>> prepare_attachments(std::vector<std::string> files,
                                                                     Subagents& registry, std::string name,
                                                                     bool screenshot) {
  if (!screenshot) co_return files;
  std::vector<std::string> list;
  if (auto saved = co_await save_screenshot(registry, name)) list.push_back(std::move(*saved));
  list.insert(list.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  co_return list;
}

}  // namespace zanvel::subagents::draft
