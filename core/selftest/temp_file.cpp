#include "core/selftest/temp_file.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include "core/util/atomic_write.h"

namespace zanvel::selftest {

boost::asio::awaitable<FileResult> run_file_job(runtime::Runtime& runtime, std::function<FileResult()> job,
                                                util::FileStep step, std::filesystem::path path) {
  const auto failed = [&](std::string_view what) {
    return std::unexpected(util::error_at_path(step, std::make_error_code(std::errc::io_error), what, path));
  };
  try {
    co_return co_await runtime.spawn_blocking(std::move(job));
  } catch (const std::exception& error) {
    co_return failed(error.what());
  } catch (...) {
    co_return failed("the file job failed");
  }
}

boost::asio::awaitable<FileResult> write_temp_file(runtime::Runtime& runtime, std::filesystem::path path,
                                                   std::string contents) {
  auto write = [&]() -> FileResult { return util::atomic_write::write_file_atomic(path, contents); };
  co_return co_await run_file_job(runtime, std::move(write), util::FileStep::Write, path);
}

boost::asio::awaitable<FileResult> remove_temp_file(runtime::Runtime& runtime, std::filesystem::path path) {
  auto remove = [&]() -> FileResult {
    if (::unlink(path.c_str()) == 0) return {};
    return std::unexpected(
        util::error_at_path(util::FileStep::Write, std::error_code(errno, std::generic_category()), path));
  };
  co_return co_await run_file_job(runtime, std::move(remove), util::FileStep::Write, path);
}

}  // namespace zanvel::selftest
