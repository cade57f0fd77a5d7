#pragma once
// Certificates made for a test with the openssl command: an authority, an intermediate signed by
// it and a server certificate signed by the intermediate, in a fresh folder.

#include <string>
#include <vector>

namespace webtest {

struct CertificateSet {
    std::string folder;
    std::string authorityPEM;
    std::string intermediatePEM;
    std::string serverPEM;
    std::string serverKeyPath;
    std::string serverChainPath;  // server then intermediate, for a TLS server
    std::string authorityPath;
};

// `names` are subjectAltName entries such as "IP:127.0.0.1" or "DNS:localhost". Empty folder on
// failure.
CertificateSet makeCertificates(const std::string& label, const std::string& names);

std::string readFile(const std::string& path);

}  // namespace webtest
