// The "secrets" self-test: the write, read and delete cycle of the secret store on the scratch
// home's self-test item ("zanvel-secrets.selftest"), never the real one. Prints one line on
// standard output. Runs on the calling thread.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/secrets/secret_store.h"
#include "core/selftest/context.h"

namespace zanvel::secrets {

// The checks on `store`; refuses (and touches nothing) unless its item is a self-test item.
bool run_secrets_selftest(SecretStore& store);

// Forgets the cache and deletes the item; a failed or needless delete is ignored.
void clear_item(SecretStore& store);

boost::asio::awaitable<bool> secrets_selftest_entry(selftest::SelftestContext context);

}  // namespace zanvel::secrets
