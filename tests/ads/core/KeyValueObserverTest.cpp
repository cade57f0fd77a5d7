// Key-value observation bound to the controller's life.

#include <gtest/gtest.h>

#include "ads/core/dispatch/GADKeyValueObserverController.h"

namespace {

class Counter : public platform::Object {
public:
    // The store must sit between the two notifications, since observers learn of a change through
    // this pair.
    void setValue(int value) {
        willChangeValue("value");
        value_ = value;
        didChangeValue("value");
    }
    platform::Value valueForKey(std::string_view key) const override {
        return key == "value" ? platform::Value(value_) : platform::Value();
    }

private:
    int value_ = 0;
};

}  // namespace

TEST(KeyValueObserver, ObservesForTheControllersLife) {
    auto object = std::make_shared<Counter>();
    std::weak_ptr<Counter> weakObject = object;
    int calls = 0;
    {
        GADKeyValueObserverController controller(object, "value", [&] { ++calls; });
        // With the test's own reference gone, the controller's observation is what keeps the
        // object alive; the weak pointer does not. Leaving the scope destroys the controller and
        // releases it.
        object.reset();
        ASSERT_FALSE(weakObject.expired()) << "the observer keeps the object alive";
        weakObject.lock()->setValue(1);
        weakObject.lock()->setValue(2);
        EXPECT_EQ(calls, 2);
    }
    EXPECT_TRUE(weakObject.expired()) << "cancelling lets the object go";

    auto kept = std::make_shared<Counter>();
    auto observer = GADKeyValueObserver::make(kept, "value", [&] { ++calls; });
    observer->invalidateAndCancel();
    // Cancelling twice must be harmless. The later change to 3 then goes unnoticed, so calls stays
    // at 2.
    observer->invalidateAndCancel();
    kept->setValue(3);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(observer->isObserving());
}
