#include "app/selftest/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/context/context.h"
#include "app/shell/main_loop.h"
#include "core/home/home.h"

namespace zanvel::selftest {

namespace {

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

// Runs the body, stores its result and asks the loop to end with 0 or 1. When that request
// cannot be delivered, the process ends here with that code.
void run_body(const Body& body, const AppHandle& app, const ResultCell& cell) {
  bool passed = body(app);
  cell->store(passed);
  int code = passed ? 0 : 1;
  if (!app.request_exit(code)) end_process(code);
}

std::expected<std::unique_ptr<shell::Shell>, std::string> build_app(const WindowedTest& test,
                                                                    const context::AppContext& context) {
  if (auto ready = shell::init_main_loop(context.identity); !ready) return std::unexpected(ready.error().message);
  // Made owner-only here: the shell's web views would make it with the default modes.
  auto webview = home::prepare_webview_data_dir();
  if (!webview) return std::unexpected(webview.error().message());
  auto built = shell::Shell::create(context::shell_config(context, test.invoke, *webview));
  if (!built) return std::unexpected(built.error().message);
  for (const CustomScheme& scheme : test.schemes) {
    if (auto registered = (*built)->register_scheme(scheme.name, scheme.handler); !registered) {
      return std::unexpected(registered.error().message);
    }
  }
  return std::move(*built);
}

}  // namespace

void diagnostic(const std::string& name, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", name.c_str(), text.c_str());
}

bool run_windowed(WindowedTest test) {
  ResultCell cell = std::make_shared<std::atomic<bool>>(false);

  auto context = context::generate_context();
  if (!context) {
    if (context.error().message == "unable to create thread with 8MiB stack") {
      std::fprintf(stderr, "%s\n", context.error().message.c_str());
    } else {
      std::fprintf(stderr, "the generated context failed during its creation: %s\n", context.error().message.c_str());
    }
    end_process(kFatalExitCode);
  }

  auto shell = build_app(test, *context);
  if (!shell) {
    diagnostic(test.name, "building the windowed app failed: " + shell.error());
    return false;
  }
  AppHandle app = AppHandle::attach(**shell);

  auto started = std::make_shared<std::atomic_flag>();
  StartBody start_body = [started, body = test.body, app, cell] {
    if (started->test_and_set()) return;
    std::thread([body, app, cell] { run_body(body, app, cell); }).detach();
  };

  bool posted = shell::post([&] {
    if (test.setup) {
      if (auto ready = test.setup(**shell, start_body); !ready) {
        std::fprintf(stderr, "%s: setup hook failed: %s\n", test.name.c_str(), ready.error().c_str());
        end_process(kFatalExitCode);
      }
    }
    if (test.body_start == BodyStart::OnReady) start_body();
    if (test.on_event) test.on_event(app, RunEvent::Ready);
  });
  if (!posted) {
    diagnostic(test.name, "building the windowed app failed: the event loop is not running");
    return false;
  }
  shell::run_event_loop();

  app.release();
  shell->reset();
  return cell->load();
}

}  // namespace zanvel::selftest
