// Per-frame buffer uploads that never wait for the GPU.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>

// Fills the buffer bound to `target` with `bytes` from `data`, orphaning its old storage
// first. Re-specifying a buffer with data of the same size lets a driver write into the
// storage in place, which waits until every queued draw that reads it has run; fresh
// storage is never read by a queued draw, so the write goes through at once.
inline void streamUpload(GLenum target, size_t bytes, const void* data) {
    glBufferData(target, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    if (bytes > 0 && data) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}
