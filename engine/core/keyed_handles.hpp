// Handles kept under keys (texts or whole numbers) without keeping their objects alive: an
// entry whose object is gone or finished counts as absent and is dropped at the next store.
// KeyedOwner is what the engine's timer and tween owners share: an object's handles under
// keys, paused, resumed and cancelled through their service by key or all at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/key.hpp"

namespace eng {

template <class T>
class KeyedHandles {
public:
    using Handle = std::shared_ptr<T>;

    /// The unfinished object under the key, or null.
    Handle get(const Key& key) const {
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : live(it->second);
    }
    bool contains(const Key& key) const { return get(key) != nullptr; }
    size_t size() const {
        size_t n = 0;
        for (const auto& [key, w] : entries_) n += live(w) != nullptr;
        return n;
    }
    /// One more than the count of consecutive numbers from 1 in use.
    int64_t nextFreeNumber() const {
        // Number keys come first, in ascending order.
        int64_t n = 1;
        for (const auto& [key, w] : entries_) {
            if (!key.isNumber() || key.number() > n) break;
            if (key.number() < n) continue;
            if (!live(w)) break;  // ended: n is free
            ++n;
        }
        return n;
    }
    /// Drops the ended entries; then the key to store under: the one given, or the next
    /// free number.
    Key keyFor(std::optional<Key> key) {
        std::erase_if(entries_, [](const auto& e) { return !live(e.second); });
        return key ? *key : Key(nextFreeNumber());
    }
    /// Stores the handle under the key; a null one clears the key.
    void put(const Key& key, const Handle& h) {
        if (h)
            entries_[key] = h;
        else
            entries_.erase(key);
    }
    /// Removes the entry; what it held, if the object is still there (finished or not).
    Handle take(const Key& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        Handle h = it->second.lock();
        entries_.erase(it);
        return h;
    }
    /// Empties the keys first (what is done with the objects may reach back here); returns
    /// the objects still there, in order of keys.
    std::vector<Handle> takeAll() {
        std::vector<Handle> out;
        for (const auto& [key, w] : std::exchange(entries_, {}))
            if (Handle h = w.lock()) out.push_back(std::move(h));
        return out;
    }
    /// The unfinished objects, in order of keys.
    std::vector<Handle> all() const {
        std::vector<Handle> out;
        for (const auto& [key, w] : entries_)
            if (Handle h = live(w)) out.push_back(std::move(h));
        return out;
    }

private:
    static Handle live(const std::weak_ptr<T>& w) {
        Handle h = w.lock();
        return h && !h->finished() ? h : nullptr;
    }
    std::map<Key, std::weak_ptr<T>> entries_;
};

/// An object's handles of one service under keys: a text, or a whole number (the next
/// free one: one more than the count of consecutive numbers from 1 in use). It does not
/// keep them alive, so one that has ended drops out; a paused one stays. Everything it
/// holds is cancelled when it goes. It must not outlive its service. `Service` gives
/// pause, resume and cancel of a handle, each ignoring a null or ended one.
template <class Service, class T>
class KeyedOwner {
public:
    using Handle = std::shared_ptr<T>;

    explicit KeyedOwner(Service& service) : service_(&service) {}
    ~KeyedOwner() { cancelAll(); }
    KeyedOwner(const KeyedOwner&) = delete;
    KeyedOwner& operator=(const KeyedOwner&) = delete;

    /// The unfinished handle under the key (paused ones included), or null.
    Handle get(const Key& key) const { return entries_.get(key); }
    bool contains(const Key& key) const { return entries_.contains(key); }
    /// Unfinished handles held, paused ones included.
    size_t size() const { return entries_.size(); }
    int64_t nextFreeNumber() const { return entries_.nextFreeNumber(); }

    /// As the service's operations; an absent key is ignored.
    void pause(const Key& key) { service_->pause(get(key)); }
    void resume(const Key& key) { service_->resume(get(key)); }
    /// Cancels what is under the key, if anything, and removes the entry.
    void cancel(const Key& key) { service_->cancel(entries_.take(key)); }
    /// In order of keys.
    void pauseAll() {
        for (const auto& h : entries_.all()) service_->pause(h);
    }
    void resumeAll() {
        for (const auto& h : entries_.all()) service_->resume(h);
    }
    /// Cancels everything held and empties the owner.
    void cancelAll() {
        for (const auto& h : entries_.takeAll()) service_->cancel(h);
    }

    Service& service() const { return *service_; }

protected:
    Service* service_;
    KeyedHandles<T> entries_;
};

}  // namespace eng
