// The calls that the accessibility helper serves, by name. A typed call reads its arguments
// from JSON, runs its work on the helper's accessibility thread within the limit it is given,
// and gives its result as JSON. Built once before serving; then read-only and safe from any
// thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/desktop/ports.h"
#include "core/json/record.h"
#include "platform/linux/atspi/accessibility_thread.h"

namespace zanvel::platform::atspi_helper {

using Clock = std::chrono::steady_clock;

// A call's result as JSON: `void` is true.
template <class Result>
nlohmann::ordered_json result_json(const desktop::PortResult<Result>& result) {
  if constexpr (std::is_void_v<Result>) {
    return true;
  } else {
    return json::to_json(*result);
  }
}

class CallTable {
 public:
  using Handler = std::function<desktop::PortResult<nlohmann::ordered_json>(const nlohmann::ordered_json& args,
                                                                            std::chrono::milliseconds limit)>;

  void add(std::string name, Handler handler) { handlers_.insert_or_assign(std::move(name), std::move(handler)); }

  // `work(args, deadline)` runs on the accessibility thread; `deadline` is when the caller stops
  // waiting for it.
  template <class Args, class Result, class Work>
  void add_typed(std::string name, std::string context, Work work) {
    add(std::move(name), [context = std::move(context), work = std::move(work)](const nlohmann::ordered_json& raw,
                                                                                 std::chrono::milliseconds limit) {
      return run_typed<Args, Result>(context, work, raw, limit);
    });
  }

  const Handler* find(std::string_view name) const {
    auto found = handlers_.find(name);
    return found != handlers_.end() ? &found->second : nullptr;
  }

 private:
  template <class Args, class Result, class Work>
  static desktop::PortResult<nlohmann::ordered_json> run_typed(const std::string& context, const Work& work,
                                                               const nlohmann::ordered_json& raw,
                                                               std::chrono::milliseconds limit) {
    auto args = json::read_record<Args>(raw);
    if (!args) {
      return std::unexpected(desktop::InputActionError::failed(context, "bad arguments: " + args.error().to_string()));
    }
    const Clock::time_point deadline = Clock::now() + limit;
    std::function<desktop::PortResult<Result>()> job = [work, args = std::move(*args), deadline] {
      return work(args, deadline);
    };
    auto result = atspi::AccessibilityThread::instance().call<Result>(context, limit, std::move(job));
    if (!result) return std::unexpected(result.error());
    return desktop::PortResult<nlohmann::ordered_json>(result_json(result));
  }

  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace zanvel::platform::atspi_helper
