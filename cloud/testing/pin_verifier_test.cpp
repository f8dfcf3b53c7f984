// The pin verifier that never waits: a pinned key passes, a sealed key that is not pinned is
// refused at once and noted as needing an attestation, and a host that is not sealed gets the
// standard check alone; none of them re-attests.
#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include "cloud/testing/test_pki.h"
#include "core/cloud/verifiers.h"

namespace zanvel::cloud::testing {
namespace {

TEST(PinVerifierWithoutWaitingTest, PassesOnlyAPinnedKeyAndNotesTheOthersWithoutAttesting) {
  auto ca = make_test_ca();
  ASSERT_TRUE(ca) << ca.error();
  auto pinned = issue_server_cert(*ca);
  auto other = issue_server_cert(*ca);
  ASSERT_TRUE(pinned && other);
  auto context = std::make_shared<PinContext>();
  context->services.push_back({boost::urls::url(boost::urls::parse_absolute_uri("https://gw.example/").value()), std::nullopt, {}});
  context->state = std::make_shared<PinState>();
  context->state->set_pin("gw.example", pinned->pin);
  int attestations = 0;
  context->reattest = [&attestations](const SealedService&) -> std::optional<std::string> {
    ++attestations;
    return std::nullopt;
  };

  struct Case {
    std::string_view name;
    std::string host;
    const ServerCert* certificate;
    bool accepted;
    bool needs_attestation;
  };
  const Case cases[] = {
      {"pinned key", "gw.example", &*pinned, true, false},
      {"key not pinned", "gw.example", &*other, false, true},
      {"host not sealed", "elsewhere.example", &*other, true, false},
  };
  for (const Case& want : cases) {
    SCOPED_TRACE(want.name);
    auto need = std::make_shared<AttestationNeed>();
    const PinVerifier verifier(ca->trust_store, context, want.host, need);
    std::string refusal;
    EXPECT_EQ(verifier.accept(want.certificate->certificate, refusal), want.accepted);
    EXPECT_EQ(need->needed.load(), want.needs_attestation);
    EXPECT_EQ(refusal, want.needs_attestation ? kKeyNotYetAttested : "");
  }
  EXPECT_EQ(attestations, 0);
  EXPECT_EQ(context->state->pin("gw.example"), pinned->pin);
}

}  // namespace
}  // namespace zanvel::cloud::testing
