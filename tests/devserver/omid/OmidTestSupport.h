#pragma once
// What the service-script tests share: the command statements as the library writes them, the
// devserver's address, and the events the verification script recorded at the ping sink.

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace omidtest {

std::string serverURL(const std::string& path);
// The statement the library evaluates for one command: `arguments` are script literals joined
// by "," as the library joins them.
std::string command(const std::string& name, const std::string& arguments);
void clearSink();
// The events of the verification script's pings, in the order the script sent them, once at
// least `count` arrived (fewer after the bound), each parsed: of the script that speaks through
// the communication object, or of the one that uses omid3p (`face` "omid3p").
std::vector<platform::Value> recordedEvents(size_t count, const std::string& face = "communication");
// The event with its timestamp checked (a number) and taken out, so the rest compares as a literal.
platform::Value withoutTimestamp(platform::Value event);
std::vector<std::string> typesOf(const std::vector<platform::Value>& events);

}  // namespace omidtest
