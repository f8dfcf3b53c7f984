// Converts an extension's JSON-Schema style tool parameters into the models' declaration shape
// (upper-case type words, only type, description, items, properties, required and enum). Pure;
// recursion follows the input's nesting, which the reader of extension replies bounds.
#pragma once

#include <nlohmann/json.hpp>

namespace zanvel::plugins::schema {

nlohmann::json to_model_schema(const nlohmann::json& schema);

// The texts of `required` that name an object-valued entry of `properties`, in order.
nlohmann::json required_names(const nlohmann::json& required, const nlohmann::json& properties);

}  // namespace zanvel::plugins::schema
