#pragma once
// A notification's user info, held once however many notifications carry it: a repost shares it
// instead of copying it (a page's answer in it may be megabytes). Read-only; a post that must add
// to it makes a new one.

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class GADUserInfo {
public:
    using Dictionary = platform::Value::Dictionary;

    GADUserInfo() : values_(emptyValues()) {}
    GADUserInfo(Dictionary values) : values_(std::make_shared<const Dictionary>(std::move(values))) {}
    // No move operations: one moved from still reads as the user info it was.
    GADUserInfo(const GADUserInfo&) = default;
    GADUserInfo& operator=(const GADUserInfo&) = default;

    const Dictionary& dictionary() const { return *values_; }
    operator const Dictionary&() const { return *values_; }

    Dictionary::const_iterator find(std::string_view key) const { return values_->find(key); }
    Dictionary::const_iterator begin() const { return values_->begin(); }
    Dictionary::const_iterator end() const { return values_->end(); }
    size_t count(std::string_view key) const { return values_->count(key); }
    bool contains(std::string_view key) const { return values_->contains(key); }
    const platform::Value& at(const std::string& key) const { return values_->at(key); }
    size_t size() const { return values_->size(); }
    bool empty() const { return values_->empty(); }
    bool operator==(const Dictionary& other) const { return *values_ == other; }

private:
    static const std::shared_ptr<const Dictionary>& emptyValues() {
        // Never destroyed: notifications may be made while the process exits.
        static const auto* empty = new std::shared_ptr<const Dictionary>(std::make_shared<const Dictionary>());
        return *empty;
    }

    std::shared_ptr<const Dictionary> values_;
};
