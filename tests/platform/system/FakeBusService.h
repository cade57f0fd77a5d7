#pragma once
// A service on the session bus that answers with fixed values, standing in for a machine's
// system services (UPower, ModemManager, the desktop portal) in tests. It serves from a thread of
// its own, so the code under test can ask it synchronously. Values are GVariant texts
// ("<uint32 2>", "(<uint32 1>,)").

#include <map>
#include <memory>
#include <string>
#include <vector>

struct FakeBusObject {
    std::string path;
    std::string interfaceXml;  // one <interface> element
    std::map<std::string, std::string> properties;    // property name → value text
    std::map<std::string, std::string> methodReplies;  // method name → reply tuple text
};

class FakeBusService {
public:
    // Registers the objects and owns the name; returns once the name is owned.
    FakeBusService(std::string busName, std::vector<FakeBusObject> objects);
    ~FakeBusService();

    bool owned() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
