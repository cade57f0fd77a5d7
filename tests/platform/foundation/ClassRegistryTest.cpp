/*
 * Exercises a registry that maps names to classes, first as a plain table of factories and then as
 * a graph of superclasses, protocols and selectors. The plain tests build a ClassRegistry locally,
 * register Adapter or OtherAdapter, and tell which factory ran by a dynamic cast on what create
 * returns. One test reads the shared() instance instead, because namespace-scope registration
 * lands there. The ClassWorldTest cases get a fresh registry of four described classes and two
 * protocols from SetUp, and then only query it.
 */
#include "platform/foundation/ClassRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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
// Not related to Adapter by inheritance, so a cast between the two fails; that is how the tests
// see which registration won.
class OtherAdapter : public Object {};

class StaticallyRegistered : public Object {};
// No test registers this class by hand, so finding it in shared() proves the macro did. The name
// differs from the C++ type name, so a lookup must be using the string given here.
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
    // The first instance is still held by made, so a second object cannot reuse its address and
    // comparing the pointers is reliable.
    EXPECT_NE(registry.create("Adapter"), made) << "each create makes a new instance";
    // The templated registerClass also records the C++ type, which lets the lookup run backwards
    // from typeid to name.
    EXPECT_EQ(registry.nameForType(typeid(Adapter)), "Adapter");
    EXPECT_FALSE(registry.classExists("adapter")) << "names are case-sensitive";
}

TEST(ClassRegistryTest, FirstRegistrationOfANameWins) {
    ClassRegistry registry;
    ASSERT_TRUE(registry.registerClass<Adapter>("Name"));
    EXPECT_FALSE(registry.registerClass<OtherAdapter>("Name"));
    EXPECT_NE(std::dynamic_pointer_cast<Adapter>(registry.create("Name")), nullptr);
    // The refused registration leaves no trace in the reverse lookup either; otherwise
    // OtherAdapter would claim a name that creates an Adapter.
    EXPECT_FALSE(registry.nameForType(typeid(OtherAdapter)).has_value());
    // An empty name and an empty factory are turned down at registration, so create never has to
    // deal with such entries.
    EXPECT_FALSE(registry.registerClass("", [] { return std::make_shared<Object>(); }));
    EXPECT_FALSE(registry.registerClass("NoFactory", ClassRegistry::Factory()));
}

// Both orders are checked because static initialisers in different translation units run in no
// guaranteed order, so a replacement may come before or after the registration it overrides.
TEST(ClassRegistryTest, AReplacementWinsWhicheverRegistersFirst) {
    ClassRegistry before;
    ASSERT_TRUE(before.registerClass<Adapter>("Name"));
    EXPECT_TRUE(before.replaceClass<OtherAdapter>("Name"));
    EXPECT_NE(std::dynamic_pointer_cast<OtherAdapter>(before.create("Name")), nullptr);
    EXPECT_EQ(before.nameForType(typeid(OtherAdapter)), "Name");

    ClassRegistry after;
    ASSERT_TRUE(after.replaceClass<OtherAdapter>("Name"));
    // Once a replacement holds the name, a plain registration is refused like any other duplicate.
    EXPECT_FALSE(after.registerClass<Adapter>("Name"));
    EXPECT_NE(std::dynamic_pointer_cast<OtherAdapter>(after.create("Name")), nullptr);
    EXPECT_FALSE(after.replaceClass<OtherAdapter>(""));
}

TEST(ClassRegistryTest, ListsRegisteredNamesInByteOrder) {
    ClassRegistry registry;
    EXPECT_EQ(registry.registeredClassNames(), std::vector<std::string>{});
    for (const char* name : {"b", "GADActionURLHandler", "VUZRequest", "GADAVPlayerItemLogger", "a"}) {
        registry.registerClass<Adapter>(name);
    }
    // A refused duplicate, which must not make "a" appear twice in the list below.
    registry.registerClass<OtherAdapter>("a");
    // Byte order puts upper case before lower case. The two GADA names differ at the fifth
    // character, where 'V' (0x56) sorts before 'c' (0x63); an order that ignored case would swap
    // them.
    EXPECT_EQ(registry.registeredClassNames(),
              (std::vector<std::string>{"GADAVPlayerItemLogger", "GADActionURLHandler", "VUZRequest", "a", "b"}));
}

TEST(ClassRegistryTest, FactoriesMayUseTheRegistry) {
    ClassRegistry registry;
    registry.registerClass<Adapter>("Inner");
    // The factory calls back into the registry while the outer create is still running, so create
    // must not hold a non-recursive lock around the factory call.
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
                // Thread t registers C(t*1000) to C(t*1000+199), so the ranges never overlap and
                // no registration is refused as a duplicate.
                registry.registerClass("C" + std::to_string(t * 1000 + i), [] { return std::make_shared<Object>(); });
                // Every thread looks up C0 to C199, which only thread 0 registers. The other
                // threads race with those insertions and may get null, so the count varies from
                // run to run.
                if (registry.create("C" + std::to_string(i))) ++created;
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 200; ++i) EXPECT_TRUE(registry.classExists("C" + std::to_string(t * 1000 + i)));
    // Thread 0 looks up each name just after registering it, so its own 200 lookups succeed
    // whatever the other threads do.
    EXPECT_GT(created.load(), 0);
}

// A small world of classes as the mediation and view code meets them: protocols that adopt
// others, a subclass inheriting its parent's protocols and methods, a view class whose root is
// not registered.
class ClassWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Names a protocol that is registered only on the next line, so links between protocols
        // have to be resolved by name at query time.
        registry.registerProtocol("GADRTBAdapter", {"GADMediationAdapter"});
        registry.registerProtocol("GADMediationAdapter", {"NSObject"});

        ClassRegistry::ClassDescription network;
        network.name = "NetworkAdapter";
        // NSObject is never registered as a class here; it serves only as the name that ends the
        // chain.
        network.superclass = "NSObject";
        network.protocols = {"GADMediationAdapter"};
        network.instanceMethods = {"loadBannerForAdConfiguration:completionHandler:"};
        // The explicit std::function type fixes the signature that classMethod must later be asked
        // for. A bare lambda would have its own closure type instead.
        network.classMethods["adapterVersion"] = std::function<std::string()>([] { return std::string("1.2.3"); });
        network.factory = [] { return std::make_shared<Adapter>(); };
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test queries a
        // half-built world.
        ASSERT_TRUE(registry.registerClass(std::move(network)));

        // Overrides adapterVersion, inherits the banner selector from NetworkAdapter, and sets no
        // factory.
        ClassRegistry::ClassDescription bidding;
        bidding.name = "BiddingAdapter";
        bidding.superclass = "NetworkAdapter";
        bidding.protocols = {"GADRTBAdapter"};
        bidding.instanceMethods = {"collectSignalsForRequestParameters:completionHandler:"};
        bidding.classMethods["adapterVersion"] = std::function<std::string()>([] { return std::string("2.0.0"); });
        ASSERT_TRUE(registry.registerClass(std::move(bidding)));

        // Has no superclass and adopts a protocol that is never registered, so its conformance
        // rests on the adopted name alone.
        ClassRegistry::ClassDescription legacy;
        legacy.name = "LegacyAdapter";
        legacy.protocols = {"GADMAdNetworkAdapter"};
        legacy.instanceMethods = {"getBannerWithSize:", "getInterstitial"};
        legacy.classMethods["mainAdapterClass"] = std::function<std::string()>([] { return std::string("BiddingAdapter"); });
        ASSERT_TRUE(registry.registerClass(std::move(legacy)));

        ClassRegistry::ClassDescription mediaView;
        mediaView.name = "GADMediaView";
        mediaView.superclass = "UIView";
        ASSERT_TRUE(registry.registerClass(std::move(mediaView)));
    }
    ClassRegistry registry;
};

TEST_F(ClassWorldTest, ConformsToFollowsSuperclassesAndAdoptedProtocols) {
    // BiddingAdapter reaches GADMediationAdapter by two routes: its own GADRTBAdapter adopts it,
    // and so does its superclass NetworkAdapter. The walk goes upwards only, so NetworkAdapter
    // does not gain GADRTBAdapter from its subclass.
    struct Case {
        const char* className;
        const char* protocol;
        bool conforms;
    } cases[] = {
        {"NetworkAdapter", "GADMediationAdapter", true},
        {"NetworkAdapter", "GADRTBAdapter", false},
        {"NetworkAdapter", "NSObject", true},
        {"BiddingAdapter", "GADRTBAdapter", true},
        {"BiddingAdapter", "GADMediationAdapter", true},
        {"LegacyAdapter", "GADMAdNetworkAdapter", true},
        {"LegacyAdapter", "GADMediationAdapter", false},
        {"GADMediaView", "GADMediationAdapter", false},
        {"MissingAdapter", "GADMediationAdapter", false},
        {"NetworkAdapter", "gadmediationadapter", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registry.conformsToProtocol(c.className, c.protocol), c.conforms) << c.className << " " << c.protocol;
}

TEST_F(ClassWorldTest, RespondsToSelectorsOfTheClassAndItsSuperclasses) {
    // Instance and class methods are kept apart: adapterVersion answers only for the class itself,
    // loadBannerForAdConfiguration only for its instances.
    struct Case {
        const char* className;
        const char* selector;
        bool instances;
        bool classItself;
    } cases[] = {
        {"NetworkAdapter", "loadBannerForAdConfiguration:completionHandler:", true, false},
        {"NetworkAdapter", "collectSignalsForRequestParameters:completionHandler:", false, false},
        {"BiddingAdapter", "loadBannerForAdConfiguration:completionHandler:", true, false},
        {"BiddingAdapter", "collectSignalsForRequestParameters:completionHandler:", true, false},
        {"NetworkAdapter", "adapterVersion", false, true},
        {"BiddingAdapter", "adapterVersion", false, true},
        {"LegacyAdapter", "getNativeAdWithAdTypes:options:", false, false},
        {"LegacyAdapter", "getInterstitial", true, false},
        {"LegacyAdapter", "mainAdapterClass", false, true},
        {"NetworkAdapter", "mainAdapterClass", false, false},
        {"MissingAdapter", "getInterstitial", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registry.instancesRespondToSelector(c.className, c.selector), c.instances) << c.className << " " << c.selector;
        EXPECT_EQ(registry.classRespondsToSelector(c.className, c.selector), c.classItself) << c.className << " " << c.selector;
    }
}

TEST_F(ClassWorldTest, ClassMethodsAreOverriddenAndTyped) {
    // The search starts at the named class, so BiddingAdapter's "2.0.0" hides the "1.2.3" it would
    // otherwise inherit.
    auto version = registry.classMethod<std::string()>("BiddingAdapter", "adapterVersion");
    ASSERT_TRUE(version);
    EXPECT_EQ(version(), "2.0.0");
    EXPECT_EQ(registry.classMethod<std::string()>("NetworkAdapter", "adapterVersion")(), "1.2.3");
    EXPECT_EQ(registry.classMethod<std::string()>("LegacyAdapter", "mainAdapterClass")(), "BiddingAdapter");
    EXPECT_FALSE(registry.classMethod<int()>("BiddingAdapter", "adapterVersion")) << "another signature answers nothing";
    EXPECT_FALSE(registry.classMethod<std::string()>("MissingAdapter", "adapterVersion"));
}

TEST_F(ClassWorldTest, SuperclassChainsAndKinds) {
    // The chain starts with the class itself and includes the last superclass name even though
    // that name is not registered. A known class without a superclass gives one entry, an unknown
    // class none.
    EXPECT_EQ(registry.superclassChain("BiddingAdapter"),
              (std::vector<std::string>{"BiddingAdapter", "NetworkAdapter", "NSObject"}));
    EXPECT_EQ(registry.superclassChain("GADMediaView"), (std::vector<std::string>{"GADMediaView", "UIView"}));
    EXPECT_EQ(registry.superclassChain("LegacyAdapter"), std::vector<std::string>{"LegacyAdapter"});
    EXPECT_TRUE(registry.superclassChain("MissingAdapter").empty());
    EXPECT_EQ(registry.superclassName("BiddingAdapter"), "NetworkAdapter");
    EXPECT_FALSE(registry.superclassName("LegacyAdapter").has_value());

    EXPECT_TRUE(registry.isSubclass("GADMediaView", "UIView"));
    EXPECT_TRUE(registry.isSubclass("BiddingAdapter", "NetworkAdapter"));
    // A class counts as its own subclass.
    EXPECT_TRUE(registry.isSubclass("BiddingAdapter", "BiddingAdapter"));
    EXPECT_FALSE(registry.isSubclass("NetworkAdapter", "BiddingAdapter"));
    EXPECT_FALSE(registry.isSubclass("MissingAdapter", "NSObject"));
}

TEST_F(ClassWorldTest, ClassesWithoutAFactoryExistButMakeNothing) {
    EXPECT_TRUE(registry.classExists("BiddingAdapter"));
    // The superclass NetworkAdapter has a factory, but factories are not inherited; otherwise this
    // would return an object of the parent's class.
    EXPECT_EQ(registry.create("BiddingAdapter"), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Adapter>(registry.create("NetworkAdapter")), nullptr);
}

TEST(ClassRegistryTest, ACircularChainEndsTheWalk) {
    ClassRegistry registry;
    // Builds two loops, A to B to A among classes and P to Q to P among protocols. The queries
    // below look for names that are in neither, so only a bounded walk lets them return.
    ClassRegistry::ClassDescription a;
    a.name = "A";
    a.superclass = "B";
    a.protocols = {"P"};
    ClassRegistry::ClassDescription b;
    b.name = "B";
    b.superclass = "A";
    registry.registerClass(std::move(a));
    registry.registerClass(std::move(b));
    registry.registerProtocol("P", {"Q"});
    registry.registerProtocol("Q", {"P"});
    EXPECT_FALSE(registry.conformsToProtocol("A", "R"));
    EXPECT_FALSE(registry.instancesRespondToSelector("A", "missing"));
    EXPECT_FALSE(registry.isSubclass("A", "C"));
    // The walk stops at a length limit, not at the first repeated name, which would give 2.
    // Following the links, A and B alternate for 64 entries.
    EXPECT_EQ(registry.superclassChain("A").size(), 64u);
}

}  // namespace
}  // namespace platform
