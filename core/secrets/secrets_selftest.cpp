#include "core/secrets/secrets_selftest.h"

#include <cstdio>
#include <string>

namespace zanvel::secrets {
namespace {

bool say(const char* line) {
  std::fputs(line, stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
  return false;
}

bool write_check(SecretStore& store) {
  return !store.get("a") && store.set("a", "one") && store.set("b", "two") && store.get("a") == "one";
}

bool clear_check(SecretStore& store) { return store.set("a", "") && !store.get("a"); }

bool reload_check(SecretStore& store) {
  store.reload();
  if (store.get("b") != "two") return false;
  auto entries = store.read_entries();
  return entries && *entries && (*entries)->size() == 1;
}

bool empty_check(SecretStore& store) {
  if (!store.set("b", "")) return false;
  auto entries = store.read_entries();
  return entries && !*entries;
}

}  // namespace

void clear_item(SecretStore& store) { (void)store.remove_item(); }

bool run_secrets_selftest(SecretStore& store) {
  const std::string& name = store.name();
  if (name.size() < 9 || !name.ends_with(".selftest")) {
    return say("secrets selftest: refusing to run on the real secrets item");
  }
  clear_item(store);
  struct Step {
    bool (*check)(SecretStore&);
    const char* failure;
  };
  const Step steps[] = {
      {write_check, "secrets selftest: write failed"},
      {clear_check, "secrets selftest: clear failed"},
      {reload_check, "secrets selftest: reload failed"},
      {empty_check, "secrets selftest: empty store left an item"},
  };
  for (const Step& step : steps) {
    if (!step.check(store)) {
      say(step.failure);
      clear_item(store);
      return false;
    }
  }
  say("secrets selftest: passed");
  clear_item(store);
  return true;
}

boost::asio::awaitable<bool> secrets_selftest_entry(selftest::SelftestContext context) {
  auto store = SecretStore::open(context.home, StoreMode::Selftest);
  co_return run_secrets_selftest(*store);
}

}  // namespace zanvel::secrets
