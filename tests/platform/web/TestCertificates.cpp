/*
 * Builds a certificate chain of authority, intermediate and server by running openssl in a
 * temporary folder, then loads the results into a CertificateSet. Each command signs with files
 * that an earlier one left in the folder, so their order matters, and the first failure skips the
 * rest and gives an empty set. The paths in the set point into that folder, which must stay while
 * they are used.
 */
#include "TestCertificates.h"

#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace webtest {

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace

CertificateSet makeCertificates(const std::string& label, const std::string& names) {
    namespace fs = std::filesystem;
    CertificateSet set;
    std::string dir = (fs::temp_directory_path() / ("web-certs-" + label + "-" + std::to_string(::getpid()))).string();
    // The process id keeps tests running side by side apart. A second call with the same label in
    // one process replaces the folder, and with it the files behind the first set's paths.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Marks the intermediate as an authority; without CA:TRUE a client would reject the server
    // certificate that it signs.
    writeFile(dir + "/ca.ext", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n");
    writeFile(dir + "/server.ext", "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                                   "extendedKeyUsage=serverAuth\nsubjectAltName=" + names + "\n");
    // Changing into the folder first lets the commands name their files without a path.
    std::string d = "cd " + dir + " && openssl ";
    bool ok =
        run(d + "req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=" + label +
            "-authority -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign") &&
        run(d + "req -newkey rsa:2048 -nodes -keyout mid.key -out mid.csr -subj /CN=" + label + "-intermediate") &&
        run(d + "x509 -req -in mid.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out mid.pem -days 2 -extfile ca.ext") &&
        run(d + "req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=" + label + "-server") &&
        run(d + "x509 -req -in server.csr -CA mid.pem -CAkey mid.key -CAcreateserial -out server.pem -days 2 "
                "-extfile server.ext");
    // The set is filled only after every command has succeeded, so an empty folder reliably means
    // failure.
    if (!ok) return {};
    set.folder = dir;
    set.authorityPath = dir + "/ca.pem";
    set.authorityPEM = readFile(dir + "/ca.pem");
    set.intermediatePEM = readFile(dir + "/mid.pem");
    set.serverPEM = readFile(dir + "/server.pem");
    set.serverKeyPath = dir + "/server.key";
    set.serverChainPath = dir + "/chain.pem";
    // A client that trusts only the authority needs the intermediate to link the server
    // certificate to it, and TLS expects the server's own certificate first.
    writeFile(set.serverChainPath, set.serverPEM + set.intermediatePEM);
    return set;
}

}  // namespace webtest
