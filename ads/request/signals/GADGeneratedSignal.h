#pragma once
// What public signal generation hands to the application: the signal text and the identifier of
// the request it was made for. (Not a request signal: those are GADSignal.)

#include <string>

class GADGeneratedSignal {
public:
    GADGeneratedSignal(std::string signalString, std::string requestIdentifier)
        : signalString_(std::move(signalString)), requestIdentifier_(std::move(requestIdentifier)) {}

    const std::string& signalString() const { return signalString_; }
    const std::string& requestIdentifier() const { return requestIdentifier_; }

private:
    std::string signalString_;
    std::string requestIdentifier_;
};
