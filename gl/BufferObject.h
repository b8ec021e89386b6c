#pragma once

#include "gl/GlEntryPoints.h"

// One ARB vertex buffer object. It remembers the target it was last bound to, and every other
// operation acts on that target, so bind it before filling, reading or mapping it. Owns its GL
// buffer name.
class BufferObject {
  public:
    BufferObject();
    ~BufferObject();
    BufferObject(const BufferObject&) = delete;
    BufferObject& operator=(const BufferObject&) = delete;

    unsigned getId() const { return id; }

    void bind(GLenum newTarget);
    // Binds 0 to the remembered target; before any bind that target is 0.
    void unbind();

    void setData(GLsizeiptrARB size, const void* data, GLenum usage);
    void setSubData(GLintptrARB offset, GLsizeiptrARB size, const void* data);
    void getSubData(GLintptrARB offset, GLsizeiptrARB size, void* data);
    void* map(GLenum access);
    // False when the contents became undefined while mapped.
    bool unmap();

    static bool isSupported();

  private:
    GLuint id = 0;
    GLenum target = 0;
};
