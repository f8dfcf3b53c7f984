// A runtime fixture for tests of sealed work: the runtime ends only once the sealed thread has let
// go of every task that awaited it.
#pragma once

#include "core/cloud/sealed_client.h"
#include "core/runtime/testing.h"

namespace zanvel::cloud::testing {

class SealedRuntimeFixture : public runtime::testing::RuntimeFixture {
 protected:
  void TearDown() override { settle_sealed_thread(); }
};

}  // namespace zanvel::cloud::testing
