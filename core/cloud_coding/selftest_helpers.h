// Helpers of the "cloud-coding" self-test: one POST to the endpoint, the two readers of vek's
// files, the vek lookup and the run of vek itself through the registered provider. Run on the
// suite's runtime.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/cloud_coding/models_json.h"
#include "core/http/client.h"

namespace zanvel::cloud_coding::selftest_helpers {

// POST http://127.0.0.1:<port>/v1beta/models/<path> with the key header and the JSON body; the
// status and the whole body, or (0, "") when no answer came.
boost::asio::awaitable<std::pair<std::uint16_t, std::string>> post_model(const ::zanvel::http::Client& client,
                                                                         std::uint16_t port, std::string path,
                                                                         std::string key, Json body);

// The file's "providers" whatever its type; an empty object when there is none to read.
Json read_providers(const std::filesystem::path& models_file);

// The "key" text of the "zanvel-cloud" sign-in of the profile's auth.json, or none.
std::optional<std::string> auth_key(const std::filesystem::path& register_home);

// vek's program, or none.
std::optional<std::filesystem::path> find_vek();

// The environment given to vek: ours without any SENPI_, PI_ or VEK_ variable, plus
// VEK_CODING_AGENT_DIR = `agent_folder`.
std::vector<std::string> vek_environment(char** environment, const std::filesystem::path& agent_folder);

// Lets vek answer one prompt through the provider, pointed at `port`, from a private agent folder
// under the register home; reports the check, or prints the skip line without vek or entry.
boost::asio::awaitable<void> run_vek(std::filesystem::path register_home, std::optional<Json> provider_entry,
                                     std::string key, std::uint16_t port, bool& all_passed);

}  // namespace zanvel::cloud_coding::selftest_helpers
