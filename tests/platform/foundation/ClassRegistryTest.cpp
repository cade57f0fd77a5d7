#include "platform/foundation/ClassRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"

namespace platform {
namespace {

class Adapter : public Object {
public:
    std::string className() const override { return "Adapter"; }
};
class OtherAdapter : public Object {};

class StaticallyRegistered : public Object {};
PLATFORM_REGISTER_CLASS(StaticallyRegistered, "StaticallyRegisteredForTest");

TEST(ClassRegistryTest, CreatesRegisteredClassesByName) {
    ClassRegistry registry;
    EXPECT_FALSE(registry.classExists("Adapter"));
    EXPECT_EQ(registry.create("Adapter"), nullptr);

    EXPECT_TRUE(registry.registerClass<Adapter>("Adapter"));
    EXPECT_TRUE(registry.classExists("Adapter"));
    auto made = registry.create("Adapter");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Adapter>(made), nullptr);
    EXPECT_NE(registry.create("Adapter"), made) << "each create makes a new instance";
    EXPECT_EQ(registry.nameForType(typeid(Adapter)), "Adapter");
    EXPECT_FALSE(registry.classExists("adapter")) << "names are case-sensitive";
}

TEST(ClassRegistryTest, FirstRegistrationOfANameWins) {
    ClassRegistry registry;
    ASSERT_TRUE(registry.registerClass<Adapter>("Name"));
    EXPECT_FALSE(registry.registerClass<OtherAdapter>("Name"));
    EXPECT_NE(std::dynamic_pointer_cast<Adapter>(registry.create("Name")), nullptr);
    EXPECT_FALSE(registry.nameForType(typeid(OtherAdapter)).has_value());
    EXPECT_FALSE(registry.registerClass("", [] { return std::make_shared<Object>(); }));
    EXPECT_FALSE(registry.registerClass("NoFactory", ClassRegistry::Factory()));
}

TEST(ClassRegistryTest, FactoriesMayUseTheRegistry) {
    ClassRegistry registry;
    registry.registerClass<Adapter>("Inner");
    registry.registerClass("Outer", [&registry] { return registry.create("Inner"); });
    EXPECT_NE(std::dynamic_pointer_cast<Adapter>(registry.create("Outer")), nullptr);
}

TEST(ClassRegistryTest, StaticRegistrationReachesTheSharedRegistry) {
    EXPECT_TRUE(ClassRegistry::shared().classExists("StaticallyRegisteredForTest"));
    EXPECT_NE(std::dynamic_pointer_cast<StaticallyRegistered>(ClassRegistry::shared().create("StaticallyRegisteredForTest")),
              nullptr);
}

TEST(ClassRegistryTest, ConcurrentRegistrationAndLookup) {
    ClassRegistry registry;
    std::vector<std::thread> threads;
    std::atomic<int> created{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                registry.registerClass("C" + std::to_string(t * 1000 + i), [] { return std::make_shared<Object>(); });
                if (registry.create("C" + std::to_string(i))) ++created;
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 200; ++i) EXPECT_TRUE(registry.classExists("C" + std::to_string(t * 1000 + i)));
    EXPECT_GT(created.load(), 0);
}

}  // namespace
}  // namespace platform
