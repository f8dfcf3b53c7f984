// Checks an extension's describe reply against the store listing it was installed under and
// builds what the rest of the host uses of it. Pure; safe from any thread.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "core/plugins/extension_descriptor.h"
#include "core/plugins/plugin_error.h"
#include "core/plugins/store_records.h"

namespace zanvel::plugins {

// The listing id with "-" turned into "_", then "_".
std::string tool_prefix(const std::string& id);

namespace manager {

// The descriptor, or the error of the first rule the reply breaks.
std::expected<ExtensionDescriptor, PluginError> validate_describe(const Listing& listing, const nlohmann::json& reply);

}  // namespace manager

}  // namespace zanvel::plugins
