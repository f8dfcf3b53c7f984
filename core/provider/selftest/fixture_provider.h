// The provider store of a self-test that talks to a loopback mock model: configured only by its
// fixture file in the scratch home, as a custom OpenAI-compatible back-end at the mock's base
// URL. No environment, account or coding-agent sign-in plays a part. Safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "core/provider/provider_store.h"

namespace zanvel::provider::selftest {

struct FixtureBackend {
  std::string file_name;  // in the home folder
  std::string base_url;
  std::string text_key;
  std::string chat_model;
  std::string fast_model;
};

// Saves the back-end into the store and its file; a file that cannot be written is logged by
// the store and its settings hold in memory.
std::expected<std::shared_ptr<Provider>, std::string> fixture_provider(const std::filesystem::path& home,
                                                                       boost::asio::any_io_executor executor,
                                                                       const FixtureBackend& backend);

}  // namespace zanvel::provider::selftest
