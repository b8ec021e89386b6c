#pragma once

#include "gl/GlEntryPoints.h"

#include <vector>

struct SavedUniform;

// The values of a program's uniforms, taken before a relink and put back after it: a link
// resets every uniform to its default. Covers float, int, bool and unsigned scalars and vectors,
// float matrices, arrays of them, samplers and images; double uniforms are not carried over.
class UniformSnapshot {
  public:
    static UniformSnapshot take(GLuint program);
    // Sets the saved values by name in the relinked program; the current program stays current.
    void restore(GLuint program) const;

    UniformSnapshot(UniformSnapshot&&) noexcept;
    ~UniformSnapshot();

  private:
    UniformSnapshot();
    std::vector<SavedUniform> uniforms;
};
