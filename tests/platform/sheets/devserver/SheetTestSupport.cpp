/*
 * Starts a devserver for each test and gives the test its own copy of the development bundle,
 * whose Info.plist sends store pages to that server.
 */
#include "tests/platform/sheets/devserver/SheetTestSupport.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform::testing {

void SheetTest::SetUp() {
    UITest::SetUp();
    server_ = std::make_unique<devserver::DevServer>();
    ASSERT_TRUE(server_->start());

    // The process id keeps parallel test processes apart. Leftovers are removed first, because the
    // copy throws when a file already exists.
    bundle_ = std::filesystem::temp_directory_path() / ("sheets-bundle-" + std::to_string(::getpid()));
    std::filesystem::remove_all(bundle_);
    std::filesystem::copy(SONVALE_DEVELOPMENT_BUNDLE_DIR, bundle_, std::filesystem::copy_options::recursive);
    std::stringstream text;
    text << std::ifstream(bundle_ / "Info.plist").rdbuf();
    auto info = Value::fromJSON(text.str());
    ASSERT_TRUE(info.ok());
    // The port is known only once the server has started.
    info->set("AppStoreHost", Value("127.0.0.1:" + std::to_string(server_->tlsPort())));
    std::ofstream(bundle_ / "Info.plist") << info->toJSON();
    Bundle::setMainBundlePath(bundle_.string());
}

void SheetTest::TearDown() {
    UITest::TearDown();
    server_.reset();
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(bundle_, ec);
}

bool SheetTest::waitFor(const std::function<bool()>& condition) { return RunLoop::main().runUntil(condition, 30); }

}  // namespace platform::testing
