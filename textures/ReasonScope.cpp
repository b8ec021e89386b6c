#include "textures/ReasonScope.h"

namespace {

// A reason recorded with the codeless setLastError keeps the code already in place, which from
// here on is damaged rather than whatever an earlier failure on this thread left.
ReasonCheckpoint seedDamaged() {
    setLastError(embers::ErrorCode::damaged, "%s", getLastError());
    return ReasonCheckpoint();
}

}  // namespace

ReasonScope::ReasonScope() : seeded(seedDamaged()) {}

ReasonScope::~ReasonScope() {
    before.restore();
}

embers::Error ReasonScope::failure(const std::string& name) const {
    if (!seeded.hasNewReason()) {
        return embers::Error{embers::ErrorCode::outOfMemory, name + ": out of memory"};
    }
    return embers::Error{getLastErrorCode(), getLastError()};
}
