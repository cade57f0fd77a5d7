#include "ads/devtools/network/GADNetworkLogger.h"

const std::shared_ptr<GADNetworkLogger>& GADNetworkLogger::sharedInstance() {
    static const std::shared_ptr<GADNetworkLogger> instance(new GADNetworkLogger());
    return instance;
}
