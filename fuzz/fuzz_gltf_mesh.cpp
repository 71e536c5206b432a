// Feeds arbitrary bytes to the glTF mesh import (text and binary forms).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/render/Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto r = Mesh::parseGltf(bytes, "fuzz", "/nonexistent");
    if (r) {
        const Mesh& m = *r.value();
        // Every index the import hands out must be inside the vertex list.
        for (uint32_t i : m.indices())
            if (i >= m.vertices().size()) __builtin_trap();
    }
    return 0;
}
