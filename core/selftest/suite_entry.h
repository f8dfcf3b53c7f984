// Registry entries for suites that other subsystems own: the entry keeps the parts of the
// context the suite needs, lends them to it for as long as it runs and hands its verdict on
// unchanged. The arguments are never read: setting overrides reach a suite only through the
// settings store the runner opened with them.
#pragma once

#include <concepts>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"
#include "core/selftest/registry.h"

namespace zanvel::selftest {

// A suite given the home folder.
template <class Suite>
concept HomeSuite = std::copy_constructible<Suite> &&
                    std::same_as<std::invoke_result_t<Suite&, const std::filesystem::path&>,
                                 boost::asio::awaitable<bool>>;

// A suite given the home folder and the settings store.
template <class Suite>
concept HomeSettingsSuite =
    std::copy_constructible<Suite> &&
    std::same_as<std::invoke_result_t<Suite&, const std::filesystem::path&,
                                      const std::shared_ptr<settings::SettingsStore>&>,
                 boost::asio::awaitable<bool>>;

namespace detail {

// The entry's frame owns the suite and the kept parts; the suite's own frame lives inside it, so
// both end before what they were lent.
template <class Suite>
boost::asio::awaitable<bool> await_home_suite(Suite suite, std::filesystem::path home) {
  co_return co_await std::invoke(suite, std::as_const(home));
}

template <class Suite>
boost::asio::awaitable<bool> await_home_settings_suite(Suite suite, std::filesystem::path home,
                                                       std::shared_ptr<settings::SettingsStore> settings) {
  co_return co_await std::invoke(suite, std::as_const(home), std::as_const(settings));
}

}  // namespace detail

// An entry that runs `suite` with the context's home; the rest of the context goes at once.
template <HomeSuite Suite>
SelftestEntry home_suite(Suite suite) {
  return [suite = std::move(suite)](SelftestContext context) {
    return detail::await_home_suite(suite, std::move(context.home));
  };
}

// An entry that runs `suite` with the context's home and the runner's settings store.
template <HomeSettingsSuite Suite>
SelftestEntry home_settings_suite(Suite suite) {
  return [suite = std::move(suite)](SelftestContext context) {
    return detail::await_home_settings_suite(suite, std::move(context.home), std::move(context.settings));
  };
}

}  // namespace zanvel::selftest
