// What every store does alike: key checks, the run's memory, encoding and the observer.
#include "engine/storage/store.hpp"

#include <unordered_map>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/storage/value_codec.hpp"

namespace eng {

// Printable ASCII passes through, except the quote and backslash, which become \xNN like all other
// bytes: a"b comes out as "a\x22b". The unsigned char keeps bytes from 0x80 up at two hex digits
// instead of a sign-extended value.
std::string Store::quotedKey(std::string_view key) {
    std::string out = "\"";
    size_t shown = 0;
    for (unsigned char c : key) {
        // Counts input bytes, not output characters: 80 bytes are shown whole, and the 81st turns
        // into the dots.
        if (++shown > 80) {
            out += "...";
            break;
        }
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            out += static_cast<char>(c);
        else
            out += log::format("\\x%02x", c);
    }
    return out + "\"";
}

bool Store::isValidKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyLength) return false;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

namespace {
void checkKey(std::string_view key) {
    if (!Store::isValidKey(key))
        throw StoreKeyError("store key must be 1 to 64 ASCII letters, digits or underscores, got " +
                            Store::quotedKey(key));
}
}  // namespace

void Store::undecodable(const std::string&, const std::string&) const {}

// False means only that the read itself failed. A missing key, an undecodable value and a store
// without a file all return true, with `out` left as a default Value.
bool Store::readValue(const std::string& key, Value& out) const {
    out = Value();
    if (!isPersistent()) return true;
    std::string text;
    const ReadResult r = readText(key, text);
    if (r == ReadResult::Failed) return false;
    if (r == ReadResult::Found) {
        try {
            out = decodeStoredValue(text);
        } catch (const ValueCodecError& e) {
            log::error("store: key " + key + " reads as absent: " + e.what());
            undecodable(key, text);
        }
    }
    return true;
}

struct Store::Memory {
    std::unordered_map<std::string, Value> values;
};

Store::Store() : memory_(std::make_unique<Memory>()) {}
Store::~Store() = default;

// An absent key is remembered too, so later calls answer from memory and do not see what another
// process writes meanwhile.
Value Store::get(const std::string& key) {
    checkKey(key);
    if (auto it = memory_->values.find(key); it != memory_->values.end()) return it->second;
    Value v;
    // A read that failed is not remembered, so a later read tries again.
    if (readValue(key, v)) memory_->values[key] = v;
    return v;
}

// Goes past the run's memory, so after a failed write it can differ from get().
Value Store::persisted(const std::string& key) const {
    checkKey(key);
    Value v;
    readValue(key, v);
    return v;
}

// Batches nest by depth: only the step from 0 to 1 begins the writes, and only the step back to 0
// ends them.
Store::Batch::Batch(Store& store) : store_(store) {
    if (store_.batchDepth_++ == 0 && store_.isPersistent()) store_.beginWrites();
}

Store::Batch::~Batch() {
    if (--store_.batchDepth_ == 0 && store_.isPersistent()) store_.endWrites();
}

bool Store::set(const std::string& key, const Value& value) {
    checkKey(key);
    // Stored before the write is tried, so get() returns the new value even when the write fails.
    memory_->values[key] = value;
    bool written = false;
    if (isPersistent()) {
        // Nil deletes the row instead of storing a value.
        if (value.isNil()) {
            written = writeText(key, nullptr);
        } else {
            std::string text;
            bool encoded = true;
            try {
                text = encodeStoredValue(value);
            } catch (const ValueCodecError& e) {
                // Nothing is written, so the file keeps the key's earlier row.
                encoded = false;
                log::error("store: key " + key + " is kept for this run only: " + e.what());
            }
            if (encoded) written = writeText(key, &text);
        }
    }
    // Runs after memory and file are both settled, also for failed writes.
    if (observer_) observer_(key, written);
    return written;
}

}  // namespace eng
