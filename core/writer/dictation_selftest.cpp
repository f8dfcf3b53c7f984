#include "core/writer/dictation_selftest.h"

#include <exception>
#include <iostream>

#include "core/runtime/runtime.h"
#include "core/speech/model_packs.h"
#include "core/writer/dictation.h"

namespace zanvel::writer::dictation {

std::filesystem::path selftest_folder(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg.empty() || arg.front() != '-') return arg;
  }
  return speech::default_model_cache().value_or(std::filesystem::path(speech::kModelCacheSubfolder));
}

boost::asio::awaitable<bool> selftest(::zanvel::selftest::SelftestContext context) {
  const std::filesystem::path folder = selftest_folder(context.args);
  auto worker = [folder] { return self_check(folder); };
  std::expected<bool, std::string> verdict;
  try {
    verdict = co_await context.runtime->spawn_blocking(std::move(worker));
  } catch (const std::exception& error) {
    std::cerr << "dictation worker failed: " << error.what() << std::endl;
    co_return false;
  }
  if (!verdict) {
    std::cerr << "dictation failed: " << verdict.error() << std::endl;
    co_return false;
  }
  co_return *verdict;
}

}  // namespace zanvel::writer::dictation
