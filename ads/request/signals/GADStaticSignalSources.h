#pragma once
// Signal sources of fixed dictionaries, made at the moment a request is set up, so that their
// values are those of that moment. Each is a block source on the default global queue answering
// one static signal made when the source is made. An empty input gives an empty dictionary, not
// a missing source.

#include <memory>
#include <set>
#include <string>

#include "platform/foundation/Value.h"

class GADSignalSource;
struct GADAdSize;

std::shared_ptr<GADSignalSource> GADStaticSignalSourceWithDictionary(platform::Value::Dictionary dictionary);
// {"native_templates": the members} when there are any.
std::shared_ptr<GADSignalSource> GADNativeTemplatesSignalSource(const std::set<std::string>& templates);
// {"native_advanced_settings": the native ad settings}, empty when there are none.
std::shared_ptr<GADSignalSource> GADNativeAdvancedSettingsSignalSource();
// {"native_custom_templates": the identifiers joined by ","} when any survives validation.
std::shared_ptr<GADSignalSource> GADNativeCustomTemplatesSignalSource(const platform::Value::Array& identifiers);
// {"rq_sz": the size's dictionary}; empty for a size without one.
std::shared_ptr<GADSignalSource> GADRequestSizeSignalSource(const GADAdSize& size);
// {"valid_ad_sizes": the dictionaries of the boxed sizes that have one}.
std::shared_ptr<GADSignalSource> GADAdSizesSignalValue(const platform::Value::Array& boxedSizes);
// {"request_id": decimal text of a fresh random unsigned 32-bit number}.
std::shared_ptr<GADSignalSource> GADRequestIDSignalSource();
// The parent response's common block, ad configuration and signals, each {} when missing.
std::shared_ptr<GADSignalSource> GADParentAdSignalSource(const platform::Value::Dictionary* commonConfiguration,
                                                         const platform::Value::Dictionary* adConfiguration,
                                                         const platform::Value::Dictionary* signals);

// Texts are kept (a non-numeric one with a console warning), numbers become their decimal text,
// anything else is dropped with a console warning.
std::vector<std::string> GADValidatedCustomTemplateIDs(const platform::Value::Array& identifiers);
