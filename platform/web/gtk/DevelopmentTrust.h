#pragma once
// The second opinion on server certificates that the engine rejects: a chain is trusted when it
// leads, through its own intermediates, to one of the development certificate authorities that
// the main bundle lists under "DevelopmentTrustedCertificates" (paths relative to the bundle),
// and its leaf names the host. Nothing else is ever accepted. Internal to the web library.

#include <string>
#include <vector>

namespace platform::web {

// PEM texts of the authorities the main bundle lists; unreadable entries are skipped (logged).
std::vector<std::string> developmentTrustedCertificates();

// `chain` holds PEM certificates, the server's own first, then its intermediates; `anchors` the
// PEM certificates of the trusted authorities; `host` a DNS name or an IP address literal.
// True only when the whole chain verifies (signatures, validity dates, purpose) to an anchor and
// the leaf's names cover `host`.
bool verifyCertificateChain(const std::vector<std::string>& chain, const std::vector<std::string>& anchors,
                            const std::string& host);

}  // namespace platform::web
