#pragma once
// The two thin preloader singletons that read the preload cache for one format each.

#include <memory>
#include <string>

namespace platform {
class Object;
}

class GADInterstitialAdPreloader {
public:
    static GADInterstitialAdPreloader& sharedInstance();
    bool isAdAvailable(const std::string& adUnitID);
    std::shared_ptr<platform::Object> adWithAdUnitID(const std::string& adUnitID);
};

class GADRewardedAdPreloader {
public:
    static GADRewardedAdPreloader& sharedInstance();
    bool isAdAvailable(const std::string& adUnitID);
    std::shared_ptr<platform::Object> adWithAdUnitID(const std::string& adUnitID);
};
