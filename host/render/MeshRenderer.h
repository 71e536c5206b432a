// Draws a mesh: one of the built-in primitives, or a glTF mesh asset ("mesh", which wins
// when set). A mesh file that is missing draws as a magenta placeholder cube; one that
// cannot be parsed leaves the renderer with no mesh (both log one error naming the file).
#pragma once

#include "host/render/Mesh.h"
#include "host/render/Renderer.h"

BS_ENUM_NAMES(PrimitiveKind, "Cube", "Sphere", "Cylinder", "Capsule", "Plane", "Quad")

class MeshRenderer : public Renderer {
public:
    MeshRenderer() : Renderer(RendererKind::Mesh) {}
    PrimitiveKind primitive = PrimitiveKind::Cube;
    std::shared_ptr<Mesh> mesh;

    // What gets drawn: the mesh asset, else the primitive; nullptr when a mesh file failed.
    const Mesh* drawMesh() const;
    // True when the mesh asset is the missing-file placeholder.
    bool meshMissing() const;

    static void Describe(ComponentType<MeshRenderer>& t) {
        t.inherit<Renderer>().field("primitive", &MeshRenderer::primitive).field("mesh", &MeshRenderer::mesh);
    }
};

namespace meshassets {
// Stand-in for a mesh file that does not exist (a cube, drawn magenta).
const std::shared_ptr<Mesh>& missing();
// Stand-in for a mesh file that exists but does not parse: draws nothing.
const std::shared_ptr<Mesh>& unreadable();
} // namespace meshassets
