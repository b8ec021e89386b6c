/*
 * Settles a decode's component count from the caller's request and the decoder's two offers, and
 * strings its warnings into one text.
 */
#include "textures/DecodeTarget.h"

DecodeTarget::DecodeTarget(int requestedComponents, bool logsWarnings)
    : requested(requestedComponents), logs(logsWarnings) {}

DecodeTarget::~DecodeTarget() = default;

int DecodeTarget::componentsFor(int own, int loader) const {
    // Tested first, or the -1 would be returned below as a count.
    if (requested == loaderComponents) {
        return loader;
    }
    return requested == 0 ? own : requested;
}

bool DecodeTarget::takesAnyComponents() const {
    return requested == 0 || requested == loaderComponents;
}

void DecodeTarget::warn(const std::string& text) {
    if (!warningText.empty()) {
        warningText += "; ";
    }
    warningText += text;
}
