/*
 * Wraps the ARB buffer calls, which go through pointers that stay null until loadGlEntryPoints has
 * run; that must happen before an object is constructed, and isSupported brings it about through
 * hasGlExtension. Filling, reading and mapping pass only the remembered target, so they reach
 * whichever buffer is bound there at that moment.
 */
#include "gl/BufferObject.h"

#include "gl/Extensions.h"

BufferObject::BufferObject() {
    glGenBuffersARB(1, &id);
}

BufferObject::~BufferObject() {
    glDeleteBuffersARB(1, &id);
}

void BufferObject::bind(GLenum newTarget) {
    target = newTarget;
    glBindBufferARB(target, id);
}

void BufferObject::unbind() {
    glBindBufferARB(target, 0);
}

void BufferObject::setData(GLsizeiptrARB size, const void* data, GLenum usage) {
    glBufferDataARB(target, size, data, usage);
}

void BufferObject::setSubData(GLintptrARB offset, GLsizeiptrARB size, const void* data) {
    glBufferSubDataARB(target, offset, size, data);
}

void BufferObject::getSubData(GLintptrARB offset, GLsizeiptrARB size, void* data) {
    glGetBufferSubDataARB(target, offset, size, data);
}

void* BufferObject::map(GLenum access) {
    return glMapBufferARB(target, access);
}

bool BufferObject::unmap() {
    return glUnmapBufferARB(target) == GL_TRUE;
}

bool BufferObject::isSupported() {
    return hasGlExtension("GL_ARB_vertex_buffer_object");
}
