#include "gl/GlEntryPoints.h"

#include <iterator>

#include "gl/GlEntryPointTable.h"

#define EMBERS_GL_ENTRY(type, name) type name = nullptr;
#include "gl/GlEntryPointList.h"
#undef EMBERS_GL_ENTRY

#define EMBERS_DEFINE_ENTRY(type, name) type name = nullptr;
EMBERS_WGL_ENTRIES(EMBERS_DEFINE_ENTRY)
#undef EMBERS_DEFINE_ENTRY

// The arguments are a type and a variable name, which cannot be parenthesized where they stand.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define EMBERS_LIST_ENTRY(type, name) \
    {#name, [](GlProc proc) { name = reinterpret_cast<type>(proc); }, &name},
// NOLINTEND(bugprone-macro-parentheses)

namespace {

#define EMBERS_GL_ENTRY EMBERS_LIST_ENTRY
const GlEntryPoint glEntries[] = {
#include "gl/GlEntryPointList.h"
};
#undef EMBERS_GL_ENTRY

const GlEntryPoint wglEntries[] = {EMBERS_WGL_ENTRIES(EMBERS_LIST_ENTRY)};

}  // namespace

GlEntryPointTable glEntryPointTable() {
    return {glEntries, std::size(glEntries)};
}

GlEntryPointTable wglEntryPointTable() {
    return {wglEntries, std::size(wglEntries)};
}
