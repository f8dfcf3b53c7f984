#include "app/context/context.h"

#include <pthread.h>

#include "app/context/embedded_assets.h"
#include "app/context/permission_data.h"
#include "app/context/policy.h"
#include "app/context/product_mark.h"
#include "ui/embed/embedded_files.h"

namespace zanvel::context {
namespace {

PackageInfo package_info(release::SemanticVersion version) {
  return PackageInfo{
      .name = std::string(kProductName),
      .version = version,
      .authors = {},
      .description = "Zanvel for Windows and Linux",
      .package_name = "zanvel-app",
  };
}

// Runs build_context on a thread of its own and keeps its answer.
struct BuildJob {
  std::expected<AppContext, ContextError> answer = std::unexpected(ContextError{"context builder did not run"});

  static void* run(void* job) {
    static_cast<BuildJob*>(job)->answer = build_context();
    return nullptr;
  }
};

}  // namespace

shell::Identity program_identity() { return shell::Identity{"zanvel", std::string(kProductName), "zanvel"}; }

std::expected<AppContext, ContextError> build_context() {
  auto version = release::parse_version(release::kVersionText);
  if (!version) {
    return std::unexpected(ContextError{version.error().message});
  }
  AppContext context;
  context.product_name = std::string(kProductName);
  context.identifier = std::string(kIdentifier);
  context.identity = program_identity();
  context.package = package_info(*version);
  context.deep_link_schemes = {std::string(kDeepLinkScheme)};
  context.base_policy = base_policy();
  context.served_policy = served_policy(context.base_policy, ui::script_hashes(), ui::inline_script_hashes());
  context.permissions = page_permission_table();
  context.opener_patterns = opener_patterns();
  auto assets = asset_table(ui::embedded_files(), context.served_policy);
  if (!assets) {
    return std::unexpected(assets.error());
  }
  context.assets = std::move(*assets);
  context.default_window_icon = product_mark(16);
  return context;
}

std::expected<AppContext, ContextError> generate_context() {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return std::unexpected(ContextError{"unable to create thread with 8MiB stack"});
  }
  BuildJob job;
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                 pthread_create(&thread, &attributes, &BuildJob::run, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    return std::unexpected(ContextError{"unable to create thread with 8MiB stack"});
  }
  pthread_setname_np(thread, "zanvel-context");
  pthread_join(thread, nullptr);
  return std::move(job.answer);
}

shell::ShellConfig shell_config(AppContext context, shell::InvokeHandler invoke,
                                std::optional<std::filesystem::path> data_dir) {
  return shell::ShellConfig{
      .assets = std::move(context.assets),
      .permissions = std::move(context.permissions),
      .opener_patterns = std::move(context.opener_patterns),
      .launcher = shell::launch_with_xdg_open,
      .invoke = std::move(invoke),
      .data_dir = std::move(data_dir),
  };
}

}  // namespace zanvel::context
