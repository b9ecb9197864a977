#pragma once
// GL objects whose owners died while no context may be current (render caches freed with
// their scene objects, fonts freed at exit): their names wait here and are deleted by the
// next drawing that has a context current. A context that died first took them with it.

// Queues a buffer or texture name for deletion; 0 is ignored. Safe at any time, also
// while statics are destroyed at exit.
void DeferBufferDelete(unsigned name);
void DeferTextureDelete(unsigned name);
void DeferFramebufferDelete(unsigned name);
void DeferRenderbufferDelete(unsigned name);
// Deletes every queued name; a context must be current. Called before drawing a scene or text.
void DeleteDeferredGLObjects();
