// The inputs of a front-end command: the page's arguments read by the record rules, the managed
// states looked up by type, the calling window and the application handle, each obtained from one
// call with a readable error when it cannot be. Plain values; a Call may move between threads,
// but the calling window may only be obtained on the main thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "core/json/record.h"
#include "core/runtime/runtime.h"

namespace zanvel::commands {

// A command's reply: its JSON value, or the message the page's promise rejects with.
using CommandResult = shell::InvokeResult;

// What the core supplies besides the page's arguments. `app` is null where no shell runs.
struct CoreHandles {
  shell::ManagedStates* states = nullptr;
  shell::Shell* app = nullptr;
  runtime::Runtime* runtime = nullptr;
};

// One command call: the page's name, its arguments (one JSON object), the calling window's label
// and the core's handles.
struct Call {
  std::string command;
  nlohmann::ordered_json args;
  std::string window_label;
  CoreHandles core;
};

// The error texts of the dispatch.
std::string missing_argument_error(std::string_view command, std::string_view key);
std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view reason);
std::string missing_state_error(std::string_view command, std::string_view parameter);
std::string not_a_web_view_error(std::string_view command, std::string_view label);
std::string no_app_error(std::string_view command);
std::string not_found_error(std::string_view command);

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The argument object's value at `key`, or null when the key is missing or the arguments are no
// object (then every key reads as missing).
inline const nlohmann::ordered_json* find_key(const nlohmann::ordered_json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

}  // namespace detail

// Reads the argument `key` of `call` as T. Optional types read a missing key and null as absent;
// any other type needs the key; nlohmann::ordered_json takes any value (null too) unread.
template <class T>
std::expected<T, std::string> read_arg(const Call& call, std::string_view key) {
  const nlohmann::ordered_json* value = detail::find_key(call.args, key);
  if (value == nullptr) {
    if constexpr (detail::IsOptional<T>::value) {
      return T{};
    } else {
      return std::unexpected(missing_argument_error(call.command, key));
    }
  }
  if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
    return *value;
  } else {
    auto read = json::read_record<T>(*value);
    if (!read) return std::unexpected(invalid_argument_error(call.command, key, read.error().to_string()));
    return std::move(*read);
  }
}

// The page's argument `key`, read as T.
template <class T>
struct Arg {
  using Value = T;
  static constexpr bool kMainThreadOnly = false;
  std::string_view key;
  std::expected<T, std::string> obtain(const Call& call) const { return read_arg<T>(call, key); }
};

// The managed state of type T; `parameter` ("dash", "chat", "bridge") names it in the error.
template <class T>
struct State {
  using Value = std::shared_ptr<T>;
  static constexpr bool kMainThreadOnly = false;
  std::string_view parameter;
  std::expected<Value, std::string> obtain(const Call& call) const {
    std::shared_ptr<T> state = call.core.states == nullptr ? nullptr : call.core.states->get<T>();
    if (!state) return std::unexpected(missing_state_error(call.command, parameter));
    return state;
  }
};

// The web-view window whose page made the call. Main thread only.
struct CallingWindow {
  using Value = std::shared_ptr<shell::Window>;
  static constexpr bool kMainThreadOnly = true;
  std::expected<Value, std::string> obtain(const Call& call) const;
};

// The running application.
struct App {
  using Value = std::reference_wrapper<shell::Shell>;
  static constexpr bool kMainThreadOnly = false;
  std::expected<Value, std::string> obtain(const Call& call) const;
};

}  // namespace zanvel::commands
