#pragma once
// State for the declarative layer.
//
//  - Component: a view with a body and state. The host keeps one instance per place in the
//    view tree for as long as that place exists; its body is evaluated again after any of its
//    state changes (on the next main-run-loop turn, or at HostingController::update()).
//  - State<T>: a value owned by a component; set() marks the component for re-evaluation
//    (remembering the animation of a surrounding withAnimation), then stores the value.
//  - Binding<T>: read and write access to a value kept elsewhere (State::binding(), or
//    Binding::constant for a fixed value).
//  - ObservableObject and Published<T>: a published value announces the change to
//    objectWillChange subscribers (and to its own sink subscribers, with the new value)
//    before it takes effect. StateObject<T> creates its object once per component instance
//    and re-evaluates the component when the object announces a change; ObservedObject<T>
//    does the same for an object owned elsewhere.
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/foundation/Object.h"
#include "platform/ui/declarative/Animation.h"

namespace platform::declarative {

class View;

// A subscription; unsubscribes when destroyed.
class Cancellable {
public:
    Cancellable() = default;
    explicit Cancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Cancellable() { cancel(); }
    Cancellable(Cancellable&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
    Cancellable& operator=(Cancellable&& o) noexcept {
        if (this != &o) {
            cancel();
            cancel_ = std::move(o.cancel_);
            o.cancel_ = nullptr;
        }
        return *this;
    }
    void cancel() {
        if (cancel_) {
            auto c = std::move(cancel_);
            cancel_ = nullptr;
            c();
        }
    }

private:
    std::function<void()> cancel_;
};

// Subscribers called in subscription order; a subscriber removed during send is not called.
template <typename... Args>
class Publisher {
public:
    [[nodiscard]] Cancellable sink(std::function<void(const Args&...)> fn) {
        const uint64_t id = state_->next++;
        state_->subscribers[id] = std::make_shared<std::function<void(const Args&...)>>(std::move(fn));
        std::weak_ptr<State> weak = state_;
        return Cancellable([weak, id] {
            if (auto s = weak.lock()) s->subscribers.erase(id);
        });
    }
    void send(const Args&... args) {
        auto copy = state_->subscribers;
        for (auto& [id, fn] : copy)
            if (state_->subscribers.count(id)) (*fn)(args...);
    }

private:
    struct State {
        uint64_t next = 1;
        std::map<uint64_t, std::shared_ptr<std::function<void(const Args&...)>>> subscribers;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Re-evaluation requests of one component, forwarded to its host.
struct Invalidator {
    std::function<void(std::optional<Animation>)> handler;
    void fire() {
        if (handler) handler(currentTransactionAnimation());
    }
};

class Component {
public:
    virtual ~Component() = default;
    virtual View body() = 0;
    void invalidate() { invalidator_->fire(); }
    const std::shared_ptr<Invalidator>& invalidator() const { return invalidator_; }

private:
    std::shared_ptr<Invalidator> invalidator_ = std::make_shared<Invalidator>();
};

template <typename T>
class Binding {
public:
    Binding(std::function<T()> get, std::function<void(T)> set) : get_(std::move(get)), set_(std::move(set)) {}
    static Binding constant(T value) {
        return Binding([value] { return value; }, [](T) {});
    }
    T get() const { return get_(); }
    void set(T value) const { set_(std::move(value)); }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
};

template <typename T>
class State {
public:
    State(Component* owner, T initial) : box_(std::make_shared<Box>(Box{std::move(initial), owner->invalidator()})) {}
    const T& get() const { return box_->value; }
    void set(T value) { write(box_, std::move(value)); }
    Binding<T> binding() const {
        auto box = box_;
        return Binding<T>([box] { return box->value; }, [box](T v) { write(box, std::move(v)); });
    }

private:
    struct Box {
        T value;
        std::weak_ptr<Invalidator> invalidator;
    };
    // Announced before it is stored, as a published value is: the host may first have to draw
    // what earlier changes under another animation did, without this one.
    static void write(const std::shared_ptr<Box>& box, T value) {
        if (auto inv = box->invalidator.lock()) inv->fire();
        box->value = std::move(value);
    }
    std::shared_ptr<Box> box_;
};

class ObservableObject : public Object {
public:
    Publisher<>& objectWillChange() { return objectWillChange_; }

private:
    Publisher<> objectWillChange_;
};

template <typename T>
class Published {
public:
    Published(ObservableObject* owner, T initial) : owner_(owner), value_(std::move(initial)) {}
    const T& get() const { return value_; }
    // Announces first (objectWillChange, then the sink with the new value), then stores.
    void set(T value) {
        owner_->objectWillChange().send();
        publisher_.send(value);
        value_ = std::move(value);
    }
    Publisher<T>& publisher() { return publisher_; }

private:
    ObservableObject* owner_;
    T value_;
    Publisher<T> publisher_;
};

template <typename T>
class ObservedObject {
public:
    explicit ObservedObject(Component* owner, std::shared_ptr<T> object = nullptr) : owner_(owner->invalidator()) {
        set(std::move(object));
    }
    void set(std::shared_ptr<T> object) {
        object_ = std::move(object);
        subscription_.cancel();
        if (!object_) return;
        std::weak_ptr<Invalidator> weak = owner_;
        subscription_ = object_->objectWillChange().sink([weak] {
            if (auto inv = weak.lock()) inv->fire();
        });
    }
    const std::shared_ptr<T>& get() const { return object_; }
    T* operator->() const { return object_.get(); }

private:
    std::weak_ptr<Invalidator> owner_;
    std::shared_ptr<T> object_;
    Cancellable subscription_;
};

// Created once, with its component instance.
template <typename T>
class StateObject : public ObservedObject<T> {
public:
    StateObject(Component* owner, const std::function<std::shared_ptr<T>()>& factory)
        : ObservedObject<T>(owner, factory()) {}
};

}  // namespace platform::declarative
