#include "engine/gl/GLDeferredDeletes.h"

#include <epoxy/gl.h>

#include <vector>

namespace {

struct TDeferred {
    std::vector<GLuint> Buffers, Textures;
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

void DeleteDeferredGLObjects() {
    TDeferred& d = Deferred();
    if (!d.Buffers.empty()) {
        glDeleteBuffers(static_cast<GLsizei>(d.Buffers.size()), d.Buffers.data());
        d.Buffers.clear();
    }
    if (!d.Textures.empty()) {
        glDeleteTextures(static_cast<GLsizei>(d.Textures.size()), d.Textures.data());
        d.Textures.clear();
    }
}
