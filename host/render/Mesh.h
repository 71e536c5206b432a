// Triangle meshes: the built-in primitives and meshes read from glTF 2.0 files.
//
// Geometry is in the engine's left-handed frame (+Y up, +Z forward) with front faces
// wound clockwise as seen from outside; for every triangle (a, b, c) the vector
// cross(b - a, c - a) points out of the surface. Texture coordinates have v = 0 at the
// top row of the image. Meshes are immutable once shared, so a loader thread can build
// them and the renderer can upload them later.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/Result.h"
#include "host/math/Math.h"

struct Vertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

enum class PrimitiveKind { Cube, Sphere, Cylinder, Capsule, Plane, Quad };

class Mesh {
public:
    Mesh(std::vector<Vertex> vertices, std::vector<uint32_t> indices, std::string name);

    // Shared, built once: Cube 1x1x1; Sphere of diameter 1; Cylinder and Capsule 2 high
    // and 1 across, along Y; Plane 10x10 in XZ facing +Y; Quad 1x1 in XY facing -Z (that
    // is, towards a camera looking along +Z). All centred on the origin.
    static const std::shared_ptr<const Mesh>& primitive(PrimitiveKind kind);
    // The primitive sphere with fewer triangles, for spheres that cover few pixels:
    // level 0 is primitive(Sphere) itself (16 rings of 24), 1 has 8 rings of 12, 2 has 5
    // rings of 8, 3 has 4 rings of 6 (higher levels are level 3).
    static const std::shared_ptr<const Mesh>& sphereDetail(int level);

    // Reads the first mesh of a .gltf or .glb file (every primitive of it, triangles
    // only, merged into one mesh, node transforms ignored). The error names the file.
    static Result<std::shared_ptr<Mesh>> loadGltf(const std::string& path);
    // The same from bytes in memory (.gltf text or .glb); `where` names it in errors,
    // external buffers are looked up in `baseDir`.
    static Result<std::shared_ptr<Mesh>> parseGltf(std::string_view bytes, const std::string& where,
                                                   const std::string& baseDir = "");

    const std::vector<Vertex>& vertices() const { return m_vertices; }
    const std::vector<uint32_t>& indices() const { return m_indices; }
    const std::string& name() const { return m_name; }
    Vec3 boundsMin() const { return m_min; }
    Vec3 boundsMax() const { return m_max; }
    size_t triangleCount() const { return m_indices.size() / 3; }
    uint64_t id() const { return m_id; }

private:
    std::vector<Vertex> m_vertices;
    std::vector<uint32_t> m_indices;
    std::string m_name;
    Vec3 m_min, m_max;
    uint64_t m_id;
};

const char* primitiveKindName(PrimitiveKind k); // "Cube", "Sphere", ...
