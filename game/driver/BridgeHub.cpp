/*
 * Keeps one handler per known service in the current engine context and passes test answers to it,
 * reporting failures as text. The same object holds the Facebook token that a login extends.
 */
#include "driver/BridgeHub.hpp"
#include "engine/system/context.hpp"

#include <algorithm>
#include <stdexcept>

namespace zen {

BridgeHub& BridgeHub::get() { return eng::Context::current().slot<BridgeHub>(); }

bool BridgeHub::isService(const std::string& service) {
    return service == "ads" || service == "games" || service == "fb";
}

void BridgeHub::setHandler(const std::string& service, Handler handler) {
    if (!isService(service)) throw std::invalid_argument("unknown service " + service);
    if (handler)
        handlers_[service] = std::move(handler);
    else
        handlers_.erase(service);
}

bool BridgeHub::hasHandler(const std::string& service) const { return handlers_.count(service) != 0; }

std::optional<std::string> BridgeHub::deliver(const std::string& service, const nlohmann::json& event) {
    if (!isService(service)) return "unknown service " + service;
    auto it = handlers_.find(service);
    if (it == handlers_.end()) return "no bridge for " + service;
    // Copy: the handler may replace itself while it runs.
    Handler h = it->second;
    return h(event);
}

void BridgeHub::addFbPermissions(const std::vector<std::string>& permissions) {
    // The token is created even for an empty list, since a token without permissions differs from
    // no token. Permissions already held are skipped, so a repeated login adds no duplicates.
    if (!fbToken_) fbToken_.emplace();
    for (const auto& p : permissions)
        if (std::find(fbToken_->begin(), fbToken_->end(), p) == fbToken_->end()) fbToken_->push_back(p);
}

}  // namespace zen
