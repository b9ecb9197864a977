/*
 * Collects the GL names of dead objects in four queues, one for each kind of object, and frees
 * them in batches when drawing code calls DeleteDeferredGLObjects. Queueing makes no GL call, so
 * it needs no context; the deletion does.
 */
#include "engine/gl/GLDeferredDeletes.h"

#include <epoxy/gl.h>

#include <vector>

namespace {

// Kept apart by kind because GL numbers each kind separately: buffer 3 and texture 3 are different
// objects.
struct TDeferred {
    std::vector<GLuint> Buffers, Textures, Framebuffers, Renderbuffers;
};

// Never destroyed: owners living in statics are freed at exit, after any static made
// later than them, and still queue their names.
TDeferred& Deferred() {
    static auto* deferred = new TDeferred;
    return *deferred;
}

} // namespace

void DeferBufferDelete(GLuint name) {
    if (name) Deferred().Buffers.push_back(name);
}

void DeferTextureDelete(GLuint name) {
    if (name) Deferred().Textures.push_back(name);
}

void DeferFramebufferDelete(GLuint name) {
    if (name) Deferred().Framebuffers.push_back(name);
}

void DeferRenderbufferDelete(GLuint name) {
    if (name) Deferred().Renderbuffers.push_back(name);
}

void DeleteDeferredGLObjects() {
    TDeferred& d = Deferred();
    if (!d.Buffers.empty()) {
        glDeleteBuffers(static_cast<GLsizei>(d.Buffers.size()), d.Buffers.data());
        // A deleted name can be handed out again by GL, so keeping it queued would destroy an
        // unrelated new buffer next time.
        d.Buffers.clear();
    }
    if (!d.Textures.empty()) {
        glDeleteTextures(static_cast<GLsizei>(d.Textures.size()), d.Textures.data());
        d.Textures.clear();
    }
    if (!d.Framebuffers.empty()) {
        glDeleteFramebuffers(static_cast<GLsizei>(d.Framebuffers.size()), d.Framebuffers.data());
        d.Framebuffers.clear();
    }
    if (!d.Renderbuffers.empty()) {
        glDeleteRenderbuffers(static_cast<GLsizei>(d.Renderbuffers.size()), d.Renderbuffers.data());
        d.Renderbuffers.clear();
    }
}
