// The store of the web build, on the browser's local storage: synchronous, so a `set` that
// returned survives a reload at once. A key K is kept as "<namespace>/K" with the same text
// form as on the desktop (value_codec.hpp); a text that does not decode is moved to
// "<namespace>.aside/K" with a log line and reads as absent. A write the browser refuses
// (quota, storage switched off) keeps the value for the run and `set` returns false; a
// full store still reads what it holds.
#pragma once

#include <string>

#include "engine/storage/store.hpp"

namespace eng {

class LocalStore final : public Store {
public:
    /// `space` names the keys' namespace (the data folder's last name: "zenbloc").
    explicit LocalStore(std::string space);

    bool isPersistent() const override { return available_; }
    const std::string& space() const { return space_; }

protected:
    ReadResult readText(const std::string& key, std::string& text) const override;
    bool writeText(const std::string& key, const std::string* text) override;
    void undecodable(const std::string& key, const std::string& text) const override;

private:
    std::string space_;
    bool available_ = false;
};

}  // namespace eng
