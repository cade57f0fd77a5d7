// The certificate check behind HTTPS loads from the development servers: whole chain to a listed
// authority, and the host name, or nothing.

#include <gtest/gtest.h>

#include "TestCertificates.h"
#include "platform/web/gtk/DevelopmentTrust.h"

namespace {

using platform::web::verifyCertificateChain;
using webtest::CertificateSet;
using webtest::makeCertificates;

// Shares two certificate sets among the tests of the suite, so they are made once and not for each
// test. Tests only read them.
class DevelopmentTrustTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Both sets name the same hosts, so when one is refused in place of the other, the cause
        // is the authority and not the host name.
        trusted = new CertificateSet(makeCertificates("trusted", "IP:127.0.0.1,DNS:localhost"));
        stranger = new CertificateSet(makeCertificates("stranger", "IP:127.0.0.1,DNS:localhost"));
    }
    static void TearDownTestSuite() {
        delete trusted;
        delete stranger;
    }
    static CertificateSet* trusted;
    static CertificateSet* stranger;
};

// Null until SetUpTestSuite has run; deleting a null pointer does nothing, so teardown holds even
// if a set was not made.
CertificateSet* DevelopmentTrustTest::trusted = nullptr;
CertificateSet* DevelopmentTrustTest::stranger = nullptr;

TEST_F(DevelopmentTrustTest, AcceptsOnlyAWholeChainToAListedAuthorityForItsHost) {
    // An empty folder means the set could not be made. Stopping here matters, since empty
    // certificates would let the refusal cases pass for the wrong reason.
    ASSERT_FALSE(trusted->folder.empty()) << "openssl could not make the test certificates";
    ASSERT_FALSE(stranger->folder.empty());
    const auto& t = *trusted;
    const auto& s = *stranger;
    struct Case {
        const char* what;
        std::vector<std::string> chain;
        std::vector<std::string> anchors;
        std::string host;
        // The expected answer; inside Case this name hides the fixture's certificate set.
        bool trusted;
    };
    // Chains start with the server's certificate, followed by its intermediate; the authority goes
    // only among the anchors. In "intermediate of another authority" both authorities are listed,
    // so the refusal has to come from the server certificate not being signed by that
    // intermediate.
    const Case cases[] = {
        {"chain to the listed authority, IP host", {t.serverPEM, t.intermediatePEM}, {t.authorityPEM}, "127.0.0.1", true},
        {"chain to the listed authority, DNS host", {t.serverPEM, t.intermediatePEM}, {t.authorityPEM}, "localhost", true},
        {"one of several listed authorities", {t.serverPEM, t.intermediatePEM}, {s.authorityPEM, t.authorityPEM}, "localhost", true},
        {"host the certificate does not name", {t.serverPEM, t.intermediatePEM}, {t.authorityPEM}, "example.test", false},
        {"other IP address", {t.serverPEM, t.intermediatePEM}, {t.authorityPEM}, "127.0.0.2", false},
        {"intermediate missing", {t.serverPEM}, {t.authorityPEM}, "127.0.0.1", false},
        {"authority not listed", {s.serverPEM, s.intermediatePEM}, {t.authorityPEM}, "127.0.0.1", false},
        {"intermediate of another authority", {t.serverPEM, s.intermediatePEM}, {t.authorityPEM, s.authorityPEM}, "127.0.0.1", false},
        {"intermediate used as a server certificate", {t.intermediatePEM}, {t.authorityPEM}, "127.0.0.1", false},
        {"no authorities", {t.serverPEM, t.intermediatePEM}, {}, "127.0.0.1", false},
        {"garbage certificate", {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"}, {t.authorityPEM}, "127.0.0.1", false},
        {"garbage intermediate", {t.serverPEM, "not a certificate"}, {t.authorityPEM}, "127.0.0.1", false},
        {"empty chain", {}, {t.authorityPEM}, "127.0.0.1", false},
        {"empty host", {t.serverPEM, t.intermediatePEM}, {t.authorityPEM}, "", false},
    };
    // EXPECT with the case's label lets the remaining cases run after a failure and names the one
    // that failed.
    for (const auto& c : cases) {
        EXPECT_EQ(verifyCertificateChain(c.chain, c.anchors, c.host), c.trusted) << c.what;
    }
}

}  // namespace
