#include "app/selftest/run_mode.h"

#include <cstdio>
#include <exception>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "app/selftest/registry.h"
#include "core/runtime/runtime.h"
#include "core/selftest/runner.h"

namespace zanvel::selftest {

namespace asio = boost::asio;

SelftestInvocation split_selftest_args(const std::vector<std::string>& args,
                                       std::size_t switch_index) {
  SelftestInvocation invocation;
  if (switch_index + 1 < args.size()) invocation.name = args[switch_index + 1];
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i != switch_index && i != switch_index + 1) invocation.args.push_back(args[i]);
  }
  return invocation;
}

int run_mode(const std::vector<std::string>& args, std::size_t switch_index) {
  SelftestInvocation invocation = split_selftest_args(args, switch_index);

  const std::function<void()> undo_preparation = prepare_before_runtime(invocation.name);
  auto runtime = runtime::Runtime::create();
  if (!runtime) {
    if (undo_preparation) undo_preparation();
    std::fprintf(stderr, "selftest: the async runtime for the self-test failed to start: %s\n",
                 runtime.error().message.c_str());
    print_preparation_failure(invocation.name);
    return kFailed;
  }

  SelftestRegistry registry = program_registry();

  // The test's own code runs here on the main thread; what it spawns runs on the runtime.
  asio::io_context main_loop;
  std::optional<int> code;
  std::exception_ptr fatal;
  asio::co_spawn(main_loop,
                 run_named(registry, invocation.name, invocation.args, **runtime),
                 [&](std::exception_ptr failure, int result) {
                   fatal = failure;
                   code = result;
                 });
  main_loop.run();
  (*runtime)->shutdown();
  if (undo_preparation) undo_preparation();
  if (fatal) std::rethrow_exception(fatal);
  return code.value_or(kFailed);
}

}  // namespace zanvel::selftest
