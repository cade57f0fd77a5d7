#pragma once
// Per-request signal sources of native loads, put on a targeting while it is set up: the native
// templates ("tn") and the custom native format identifiers ("ctid"). Their values are fixed
// when the adder runs.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class GADSignalSource;
class GADTargeting;

// A source on the default global queue answering one static signal of a copy of the dictionary.
std::shared_ptr<GADSignalSource> GADStaticSignalSourceWithDictionary(platform::Value::Dictionary dictionary);

// Texts are kept (a non-numeric one with a console warning), numbers become their decimal text,
// anything else is dropped with a console line.
std::vector<std::string> GADValidatedCustomTemplateIDs(const platform::Value::Array& identifiers);

// "native_templates": the set's members, when there are any.
void GADAddNativeTemplatesSignalSource(GADTargeting& targeting, const std::set<std::string>& templates);
// "native_custom_templates": the validated identifiers joined by ","; no source for an empty list.
void GADAddCustomTemplateIDsSignalSource(GADTargeting& targeting, const platform::Value::Array& identifiers);
