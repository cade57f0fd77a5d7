#pragma once
// The developer's report of a bad ad: the ad's diagnostic text posted as {"debugHeader": text}
// to "bad_ad_reporting_url". Fire and forget: the answer is not read, failures are logged.
// Callable from any thread.

#include <memory>
#include <string>

class GADEventContext;

void GADReportBadAd(const std::string& diagnosticText, std::shared_ptr<GADEventContext> context);
