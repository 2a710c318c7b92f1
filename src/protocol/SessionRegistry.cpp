// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/SessionRegistry.h"

#include "config/Config.h"
#include "core/MutexLock.h"

SessionRegistry& SessionRegistry::instance() {
    // never destroyed: detached connection threads may still close sessions
    static SessionRegistry* registry = new SessionRegistry();
    return *registry;
}

int SessionRegistry::open(const std::string& address, int* openNow, int* fromAddressNow) {
    MutexLock guard(lock_);
    ++openCount_;
    int from = ++openFrom_[address];
    if (openNow != nullptr) *openNow = openCount_;
    if (fromAddressNow != nullptr) *fromAddressNow = from;
    return nextNumber_++;
}

void SessionRegistry::close(const std::string& address) {
    MutexLock guard(lock_);
    auto from = openFrom_.find(address);
    if (from != openFrom_.end() && --from->second <= 0) openFrom_.erase(from);
    if (openCount_ > 0) --openCount_;
    if (openCount_ != 0) return;
    std::function<void()> reload = std::move(deferredReload_);
    std::function<void()> rebuild = std::move(idleRebuild_);
    deferredReload_ = nullptr;
    idleRebuild_ = nullptr;
    if (reload) reload();
    if (rebuild) rebuild();
}

int SessionRegistry::openCount() const {
    MutexLock guard(lock_);
    return openCount_;
}

int SessionRegistry::openFrom(const std::string& address) const {
    MutexLock guard(lock_);
    auto from = openFrom_.find(address);
    return from == openFrom_.end() ? 0 : from->second;
}

bool SessionRegistry::runWhenIdle(const std::function<void()>& fn) {
    MutexLock guard(lock_);
    if (openCount_ == 0) {
        fn();
        return true;
    }
    deferredReload_ = fn;
    return false;
}

void SessionRegistry::installReloadGate(Config& config) {
    config.setReloadGate([this](const std::function<void()>& fn) { return runWhenIdle(fn); });
}

void SessionRegistry::rebuildWhenIdle(std::function<void()> rebuild) {
    MutexLock guard(lock_);
    if (openCount_ == 0) {
        rebuild();
        return;
    }
    idleRebuild_ = std::move(rebuild);
}
