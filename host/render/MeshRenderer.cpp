#include "host/render/MeshRenderer.h"

BS_COMPONENT(MeshRenderer)

namespace meshassets {
const std::shared_ptr<Mesh>& missing() {
    // A separate copy of the cube, so comparing pointers never confuses it with the real
    // primitive.
    static const std::shared_ptr<Mesh> m = std::make_shared<Mesh>(
        Mesh::primitive(PrimitiveKind::Cube)->vertices(), Mesh::primitive(PrimitiveKind::Cube)->indices(),
        "missing mesh");
    return m;
}
const std::shared_ptr<Mesh>& unreadable() {
    static const std::shared_ptr<Mesh> m = std::make_shared<Mesh>(std::vector<Vertex>{},
                                                                  std::vector<uint32_t>{}, "unreadable mesh");
    return m;
}
} // namespace meshassets

const Mesh* MeshRenderer::drawMesh() const {
    // An assigned mesh without indices, such as unreadable(), yields nullptr and does not fall
    // back to the primitive.
    if (mesh) return mesh->indices().empty() ? nullptr : mesh.get();
    return Mesh::primitive(primitive).get();
}

bool MeshRenderer::meshMissing() const { return mesh && mesh == meshassets::missing(); }
