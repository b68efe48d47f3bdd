/*
 * Keeps text values in the browser's local storage through small JavaScript functions, under keys
 * of the form "space/key". Each storage function catches what the browser throws and leaves its
 * message in `zenStoreError`, which `browserError` fetches for the log; a later failure overwrites
 * it. Strings handed back from JavaScript are allocated with `_malloc`, and the C++ caller frees
 * them.
 */
#include "engine/web/local_store.hpp"

#include <emscripten.h>

#include <cstdlib>

#include "engine/core/log.hpp"

// Each call answers through a status: 1 done, 0 not there, -1 the browser refused (the
// message is left in zenStoreError).
// Whether local storage can be read: a full one (every write refused) still holds what
// was stored, so the probe writes nothing.
EM_JS(int, zen_store_available, (), {
    try {
        // Merely touching `localStorage` can throw when the browser blocks it, so the access sits
        // inside the try. The result is ignored: a missing key still proves that reading works.
        globalThis.localStorage.getItem("zenbloc.probe");
        return 1;
    } catch (e) {
        globalThis.zenStoreError = String(e);
        return 0;
    }
});

EM_JS(char*, zen_store_get, (const char* key, int* status), {
    try {
        const v = localStorage.getItem(UTF8ToString(key));
        if (v === null) { HEAP32[status >> 2] = 0; return 0; }
        // Sized in UTF-8 bytes plus the terminator, as the JavaScript length counts UTF-16 units:
        // "é" has length 1 but needs 3 bytes here.
        const n = lengthBytesUTF8(v) + 1, p = _malloc(n);
        stringToUTF8(v, p, n);
        HEAP32[status >> 2] = 1;
        return p;
    } catch (e) {
        globalThis.zenStoreError = String(e);
        HEAP32[status >> 2] = -1;
        return 0;
    }
});

EM_JS(int, zen_store_put, (const char* key, const char* value), {
    try {
        // A null pointer arrives as 0 and removes the key; an empty C string has a real address
        // and is stored.
        if (value) localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
        else localStorage.removeItem(UTF8ToString(key));
        return 1;
    } catch (e) {
        globalThis.zenStoreError = String(e);
        return -1;
    }
});

EM_JS(char*, zen_store_error, (), {
    const s = String(globalThis.zenStoreError || "unknown error");
    const n = lengthBytesUTF8(s) + 1, p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

namespace eng {

namespace {
std::string browserError() {
    char* e = zen_store_error();
    std::string out = e;
    std::free(e);
    return out;
}
}  // namespace

LocalStore::LocalStore(std::string space) : space_(std::move(space)) {
    available_ = zen_store_available() == 1;
    if (!available_) log::error("store: the browser keeps no local storage (" + browserError() + "); values last only for this run");
}

Store::ReadResult LocalStore::readText(const std::string& key, std::string& text) const {
    int status = 0;
    char* v = zen_store_get((space_ + "/" + key).c_str(), &status);
    // The status decides before `v` is used, since the pointer is null unless a value was found.
    // `text` is changed only in that case.
    if (status < 0) {
        log::error("store: cannot read key " + key + ": " + browserError());
        return ReadResult::Failed;
    }
    if (status == 0) return ReadResult::Missing;
    text = v;
    std::free(v);
    return ReadResult::Found;
}

bool LocalStore::writeText(const std::string& key, const std::string* text) {
    if (zen_store_put((space_ + "/" + key).c_str(), text ? text->c_str() : nullptr) == 1) return true;
    log::error("store: cannot write key " + key + " (kept for this run only): " + browserError());
    return false;
}

void LocalStore::undecodable(const std::string& key, const std::string& text) const {
    const std::string aside = space_ + ".aside/" + key;
    // The copy is written first and the original removed only once that succeeded, so a refused
    // write leaves the value where it was.
    if (zen_store_put(aside.c_str(), text.c_str()) == 1 && zen_store_put((space_ + "/" + key).c_str(), nullptr) == 1)
        log::error("store: moved the damaged value of key " + key + " to " + aside);
    else
        log::error("store: cannot move the damaged value of key " + key + " aside: " + browserError());
}

std::filesystem::path userDataDir() { return "zenbloc"; }

std::shared_ptr<Store> openStore(const std::filesystem::path& dir) {
    std::string space = dir.filename().string();
    // A path with a trailing slash has an empty filename: "data/zenbloc/" yields "zenbloc" through
    // its parent. A bare root has no name either way and falls to the default below.
    if (space.empty()) space = dir.parent_path().filename().string();
    return std::make_shared<LocalStore>(space.empty() ? "zenbloc" : space);
}

}  // namespace eng
