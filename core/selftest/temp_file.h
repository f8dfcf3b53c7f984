// File fixtures of the self-tests, written and removed on the runtime's blocking pool so that the
// test's runtime threads never wait on the disk.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/runtime.h"
#include "core/util/io_error.h"

namespace zanvel::selftest {

using FileResult = std::expected<void, util::IoError>;

// Runs `job` on the blocking pool; an exception it throws comes back as an error of `step` at
// `path`.
boost::asio::awaitable<FileResult> run_file_job(runtime::Runtime& runtime, std::function<FileResult()> job,
                                                util::FileStep step, std::filesystem::path path);

// Creates or replaces `path` with `contents` in one atomic move, creating its folder.
boost::asio::awaitable<FileResult> write_temp_file(runtime::Runtime& runtime, std::filesystem::path path,
                                                   std::string contents);

// Removes the file at `path`; a missing file or a folder there is an error, of the Write step
// (the folder could not be changed).
boost::asio::awaitable<FileResult> remove_temp_file(runtime::Runtime& runtime, std::filesystem::path path);

}  // namespace zanvel::selftest
