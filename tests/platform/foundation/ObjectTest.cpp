/*
 * Checks the services of the Object base class: values attached under address keys, handlers that
 * run on destruction, key-value observation, and class names. Speaker is the observed subject: its
 * setter brackets the write with willChangeValue and didChangeValue, and valueForKey gives out the
 * current value. Observations last as long as their token, so the tests hold, move or drop tokens
 * to control delivery. Several tests rely on releasing the last shared reference at a chosen
 * moment.
 */
#include "platform/foundation/Object.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/ClassRegistry.h"

namespace platform {
namespace {

// An object with one observable property, "volume".
class Speaker : public Object {
public:
    void setVolume(Value v) {
        // The order matters: the old value can only be read before the assignment and the new one
        // only after it. Neither call is passed a value, so an override of valueForKey has to
        // supply them.
        willChangeValue("volume");
        volume_ = std::move(v);
        didChangeValue("volume");
    }
    Value valueForKey(std::string_view key) const override { return key == "volume" ? volume_ : Value(); }

private:
    // Starting at 1 gives the old and initial values that the expectations below contain.
    Value volume_ = 1;
};

class Registered : public Object {};
PLATFORM_REGISTER_CLASS(Registered, "GADRegisteredForTest");

// Used only for their addresses, which must differ; the values are irrelevant.
const char kKeyA = 0;
const char kKeyB = 0;

TEST(ObjectTest, AssociatedValuesAreTypedReplacedAndReleased) {
    auto object = std::make_shared<Object>();
    auto first = std::make_shared<std::string>("first");
    std::weak_ptr<std::string> weakFirst = first;
    // Moved in so the object holds the only strong reference; a copy left here would keep
    // weakFirst from expiring.
    object->setAssociatedValue(&kKeyA, std::move(first));
    object->setAssociatedValue(&kKeyB, std::make_shared<int>(7));

    ASSERT_NE(object->associatedValue<std::string>(&kKeyA), nullptr);
    EXPECT_EQ(*object->associatedValue<std::string>(&kKeyA), "first");
    EXPECT_EQ(object->associatedValue<int>(&kKeyA), nullptr) << "wrong type gives nothing";
    EXPECT_EQ(*object->associatedValue<int>(&kKeyB), 7);

    object->setAssociatedValue(&kKeyA, std::make_shared<std::string>("second"));
    EXPECT_TRUE(weakFirst.expired()) << "replacing releases the previous value";
    EXPECT_EQ(*object->associatedValue<std::string>(&kKeyA), "second");

    object->removeAssociatedValue(&kKeyB);
    EXPECT_EQ(object->associatedValue<int>(&kKeyB), nullptr);
    // Storing null clears the slot, even though the type named here is int and the stored value
    // was a string.
    object->setAssociatedValue<int>(&kKeyA, nullptr);
    EXPECT_EQ(object->associatedValue<std::string>(&kKeyA), nullptr);

    auto kept = std::make_shared<int>(1);
    std::weak_ptr<int> weakKept = kept;
    object->setAssociatedValue(&kKeyB, std::move(kept));
    object.reset();
    EXPECT_TRUE(weakKept.expired()) << "destroying the object releases its values";
}

TEST(ObjectTest, DeallocationHandlersRunOnceInOrderBeforeValuesAreReleased) {
    // Declared before the object so it outlives the handlers and the Tracer that write to it.
    std::vector<std::string> events;
    auto object = std::make_shared<Object>();
    struct Tracer {
        explicit Tracer(std::vector<std::string>* e) : events(e) {}
        ~Tracer() { events->push_back("value released"); }
        std::vector<std::string>* events;
    };
    object->setAssociatedValue(&kKeyA, std::make_shared<Tracer>(&events));
    object->addDeallocationHandler([&] { events.push_back("first"); });
    object->addDeallocationHandler([&] { events.push_back("second"); });
    // A second reference, so the first reset destroys nothing and no handler may run yet.
    auto other = object;
    object.reset();
    EXPECT_TRUE(events.empty()) << "still referenced";
    other.reset();
    EXPECT_EQ(events, (std::vector<std::string>{"first", "second", "value released"}));
}

TEST(ObjectTest, ObservationDeliversWhatItsOptionsAsk) {
    using O = KeyValueObservingOptions;
    struct Case {
        const char* label;
        KeyValueObservingOptions options;
        // Each expected call as "prior|initial old new", "-" for an absent value.
        std::vector<std::string> expected;
    };
    // Each case changes the volume from 1 to 5. Without Old or New the call still comes, but
    // carries no values. The prior call has no new value even when New is asked for, and the
    // initial call reports the current 1 as new.
    const Case cases[] = {
        {"none", O::None, {"change - -"}},
        {"new", O::New, {"change - 5"}},
        {"old", O::Old, {"change 1 -"}},
        {"oldNew", O::Old | O::New, {"change 1 5"}},
        {"initialNew", O::Initial | O::New, {"initial - 1", "change - 5"}},
        {"priorOldNew", O::Prior | O::Old | O::New, {"prior 1 -", "change 1 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto speaker = std::make_shared<Speaker>();
        std::vector<std::string> calls;
        // With Initial the callback already runs inside observe, before the setter is called.
        auto token = speaker->observe("volume", c.options, [&](const KeyValueChange& change) {
            EXPECT_EQ(change.key, "volume");
            std::string kind = change.isPrior ? "prior" : change.isInitial ? "initial" : "change";
            calls.push_back(kind + " " + (change.oldValue ? change.oldValue->stringValue() : "-") + " " +
                            (change.newValue ? change.newValue->stringValue() : "-"));
        });
        speaker->setVolume(5);
        EXPECT_EQ(calls, c.expected);
    }
}

TEST(ObjectTest, ObservationEndsWithItsTokenAndIgnoresOtherKeys) {
    auto speaker = std::make_shared<Speaker>();
    int calls = 0;
    {
        auto token = speaker->observe("volume", KeyValueObservingOptions::New, [&](const KeyValueChange&) { ++calls; });
        // Adds 100 so that a stray delivery for the wrong key would show as 101 instead of 1.
        auto otherKey = speaker->observe("balance", KeyValueObservingOptions::New, [&](const KeyValueChange&) { calls += 100; });
        speaker->setVolume(2);
        EXPECT_EQ(calls, 1);
        auto moved = std::move(token);
        speaker->setVolume(3);
        EXPECT_EQ(calls, 2) << "a moved token keeps observing";
        moved.invalidate();
        EXPECT_FALSE(moved.isValid());
        speaker->setVolume(4);
        EXPECT_EQ(calls, 2);
    }
    // Both tokens are gone by now, one invalidated by hand and the other destroyed with the scope.
    speaker->setVolume(5);
    EXPECT_EQ(calls, 2);
}

TEST(ObjectTest, ObserversChangedDuringDeliveryFollowTheRule) {
    auto speaker = std::make_shared<Speaker>();
    std::vector<std::string> calls;
    // Declared ahead of the first observer, whose callback changes both tokens while a change is
    // being delivered.
    KeyValueObservation second;
    KeyValueObservation late;
    auto first = speaker->observe("volume", KeyValueObservingOptions::New, [&](const KeyValueChange&) {
        calls.push_back("first");
        second.invalidate();  // removed before its turn: not called
        // Keeps the second change from adding another "late" observer.
        if (!late.isValid())
            late = speaker->observe("volume", KeyValueObservingOptions::New,
                                    [&](const KeyValueChange&) { calls.push_back("late"); });
    });
    second = speaker->observe("volume", KeyValueObservingOptions::New, [&](const KeyValueChange&) { calls.push_back("second"); });
    speaker->setVolume(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"})) << "added during delivery: not told of that change";
    calls.clear();
    speaker->setVolume(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

TEST(ObjectTest, TokensMayOutliveTheObject) {
    auto speaker = std::make_shared<Speaker>();
    auto token = speaker->observe("volume", KeyValueObservingOptions::New, [](const KeyValueChange&) {});
    EXPECT_TRUE(token.isValid());
    speaker.reset();
    // The token notices that its object is gone, and invalidating it afterwards does nothing.
    EXPECT_FALSE(token.isValid());
    token.invalidate();
}

TEST(ObjectTest, ChangesOnOtherThreadsAreDeliveredThere) {
    auto speaker = std::make_shared<Speaker>();
    std::thread::id deliveredOn;
    Value oldSeen, newSeen;
    auto token = speaker->observe("volume", KeyValueObservingOptions::Old | KeyValueObservingOptions::New,
                                  [&](const KeyValueChange& change) {
                                      deliveredOn = std::this_thread::get_id();
                                      // Dereferencing is fine because both Old and New were
                                      // requested; without them these optionals would be empty.
                                      oldSeen = *change.oldValue;
                                      newSeen = *change.newValue;
                                  });
    std::thread::id writer;
    std::thread t([&] {
        writer = std::this_thread::get_id();
        speaker->setVolume("loud");
    });
    // The join orders the writer's assignments before the reads below.
    t.join();
    EXPECT_EQ(deliveredOn, writer);
    EXPECT_EQ(oldSeen, Value(1));
    EXPECT_EQ(newSeen, Value("loud"));
}

TEST(ObjectTest, ClassNameComesFromTheRegistryElseTheType) {
    // The registered name wins over the type name. Speaker is not registered, so its type name is
    // used, without namespaces.
    EXPECT_EQ(Registered().className(), "GADRegisteredForTest");
    EXPECT_EQ(Speaker().className(), "Speaker");
}

// A template, because namespaces must also be stripped from the arguments inside the angle
// brackets.
template <typename T>
class Holder : public Object {};

TEST(ObjectTest, ClassNamesCarryNoNamespace) {
    EXPECT_EQ(Holder<Speaker>().className(), "Holder<Speaker>");
    // The spelled-out allocator and the space in "> >" come from how the toolchain prints type
    // names, so this text is tied to that style.
    EXPECT_EQ(classNameForType(typeid(std::vector<int>)), "vector<int, allocator<int> >");
    EXPECT_EQ(classNameForType(typeid(int)), "int");
}

}  // namespace
}  // namespace platform
