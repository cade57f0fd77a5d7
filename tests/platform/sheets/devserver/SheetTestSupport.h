#pragma once
// What the page-showing sheet tests share: a devserver on free ports, the development bundle
// copied with "AppStoreHost" pointing at it, and the UI fixture of the UI tests.

#include <filesystem>
#include <memory>

#include "devserver/DevServer.h"
#include "tests/platform/ui/UITestSupport.h"

namespace platform::testing {

class SheetTest : public UITest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pumps the main run loop until `condition` holds (real work: page loads), with a bound.
    static bool waitFor(const std::function<bool()>& condition);

    std::unique_ptr<devserver::DevServer> server_;
    std::filesystem::path bundle_;
};

}  // namespace platform::testing
