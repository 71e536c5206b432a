#include "host/render/Mesh.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "host/core/Log.h"

namespace {
std::atomic<uint64_t> g_nextMeshId{1};

// Collects vertices and triangles; `tri` fixes the winding from the vertex normals, so
// each generator can list corners in whatever order is easiest to read.
struct Builder {
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    uint32_t add(Vec3 p, Vec3 n, Vec2 uv) {
        v.push_back({p, n, uv});
        return static_cast<uint32_t>(v.size() - 1);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c) {
        Vec3 n = v[a].normal + v[b].normal + v[c].normal;
        Vec3 f = math::cross(v[b].position - v[a].position, v[c].position - v[a].position);
        if (f.lengthSquared() < 1e-20f) return; // degenerate (sphere poles): drop
        if (math::dot(f, n) < 0) std::swap(b, c);
        idx.insert(idx.end(), {a, b, c});
    }
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { // a b c d around the edge
        tri(a, b, c);
        tri(a, c, d);
    }
    // A flat rectangle centred at c spanned by half-axes r (texture u) and u (texture -v).
    void face(Vec3 c, Vec3 r, Vec3 u, Vec3 n, int divisions = 1) {
        uint32_t base = static_cast<uint32_t>(v.size());
        for (int j = 0; j <= divisions; ++j)
            for (int i = 0; i <= divisions; ++i) {
                float s = static_cast<float>(i) / divisions, t = static_cast<float>(j) / divisions;
                add(c + r * (2 * s - 1) + u * (1 - 2 * t), n, {s, t});
            }
        uint32_t row = divisions + 1;
        for (int j = 0; j < divisions; ++j)
            for (int i = 0; i < divisions; ++i) {
                uint32_t a = base + j * row + i;
                quad(a, a + 1, a + row + 1, a + row);
            }
    }
};

std::shared_ptr<Mesh> make(Builder&& b, const char* name) {
    return std::make_shared<Mesh>(std::move(b.v), std::move(b.idx), name);
}

std::shared_ptr<Mesh> cube() {
    Builder b;
    const Vec3 axes[3] = {Vec3::right(), Vec3::up(), Vec3::forward()};
    for (int a = 0; a < 3; ++a)
        for (float s : {1.0f, -1.0f}) {
            Vec3 n = axes[a] * s;
            Vec3 up = a == 1 ? Vec3::forward() : Vec3::up();
            Vec3 f = -n; // the viewer of this face looks along -n
            Vec3 r = math::normalize(math::cross(up, f));
            Vec3 u = math::cross(f, r);
            b.face(n * 0.5f, r * 0.5f, u * 0.5f, n);
        }
    return make(std::move(b), "Cube");
}

// Rings of a surface of revolution around Y: radius(t) and height(t) for t in [0, 1]
// from top to bottom, with a normal per ring.
void lathe(Builder& b, int rings, int slices, auto&& ring) {
    uint32_t base = static_cast<uint32_t>(b.v.size());
    for (int i = 0; i <= rings; ++i) {
        float t = static_cast<float>(i) / rings;
        auto [radius, y, ny] = ring(t); // ny: the normal's y part (its xz part follows radius)
        float nxz = std::sqrt(std::fmax(0.0f, 1 - ny * ny));
        for (int j = 0; j <= slices; ++j) {
            float phi = 2 * math::PI * j / slices;
            float cx = std::cos(phi), cz = std::sin(phi);
            b.add({radius * cx, y, radius * cz}, {nxz * cx, ny, nxz * cz},
                  {static_cast<float>(j) / slices, t});
        }
    }
    uint32_t row = slices + 1;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < slices; ++j) {
            uint32_t a = base + i * row + j;
            b.quad(a, a + 1, a + row + 1, a + row);
        }
}

struct RingPoint {
    float radius, y, ny;
};

std::shared_ptr<Mesh> sphere(int rings = 16, int slices = 24) {
    Builder b;
    lathe(b, rings, slices, [](float t) {
        float theta = t * math::PI;
        return RingPoint{0.5f * std::sin(theta), 0.5f * std::cos(theta), std::cos(theta)};
    });
    return make(std::move(b), "Sphere");
}

void disc(Builder& b, float y, float radius, float ny, int slices) {
    uint32_t centre = b.add({0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
    uint32_t first = static_cast<uint32_t>(b.v.size());
    for (int j = 0; j <= slices; ++j) {
        float phi = 2 * math::PI * j / slices;
        float cx = std::cos(phi), cz = std::sin(phi);
        b.add({radius * cx, y, radius * cz}, {0, ny, 0}, {0.5f + 0.5f * cx, 0.5f - 0.5f * cz});
    }
    for (int j = 0; j < slices; ++j) b.tri(centre, first + j, first + j + 1);
}

std::shared_ptr<Mesh> cylinder() {
    Builder b;
    lathe(b, 1, 24, [](float t) { return RingPoint{0.5f, 1 - 2 * t, 0}; });
    disc(b, 1, 0.5f, 1, 24);
    disc(b, -1, 0.5f, -1, 24);
    return make(std::move(b), "Cylinder");
}

std::shared_ptr<Mesh> capsule() {
    Builder b;
    // Top hemisphere, straight side, bottom hemisphere: one lathe with 8 + 1 + 8 rings
    // would share seams; three lathes keep the normals exact at the joins.
    lathe(b, 8, 24, [](float t) {
        float theta = t * math::PI * 0.5f;
        return RingPoint{0.5f * std::sin(theta), 0.5f + 0.5f * std::cos(theta), std::cos(theta)};
    });
    lathe(b, 1, 24, [](float t) { return RingPoint{0.5f, 0.5f - t, 0}; });
    lathe(b, 8, 24, [](float t) {
        float theta = math::PI * 0.5f + t * math::PI * 0.5f;
        return RingPoint{0.5f * std::sin(theta), -0.5f + 0.5f * std::cos(theta), std::cos(theta)};
    });
    return make(std::move(b), "Capsule");
}

std::shared_ptr<Mesh> plane() {
    Builder b;
    // Seen from above (looking down -Y) with +Z as up on screen, +X is on the right.
    b.face({0, 0, 0}, {5, 0, 0}, {0, 0, 5}, Vec3::up(), 10);
    return make(std::move(b), "Plane");
}

std::shared_ptr<Mesh> quadMesh() {
    Builder b;
    // Faces -Z: a camera looking along +Z sees +X on its right and +Y up.
    b.face({0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, Vec3::back());
    return make(std::move(b), "Quad");
}
} // namespace

Mesh::Mesh(std::vector<Vertex> vertices, std::vector<uint32_t> indices, std::string name)
    : m_vertices(std::move(vertices)), m_indices(std::move(indices)), m_name(std::move(name)),
      m_id(g_nextMeshId.fetch_add(1)) {
    // Out-of-range indices would read past the vertex buffer on the GPU: drop the
    // triangles that carry them rather than trust the source.
    size_t n = m_vertices.size();
    std::vector<uint32_t> kept;
    kept.reserve(m_indices.size());
    for (size_t i = 0; i + 2 < m_indices.size(); i += 3)
        if (m_indices[i] < n && m_indices[i + 1] < n && m_indices[i + 2] < n)
            kept.insert(kept.end(), {m_indices[i], m_indices[i + 1], m_indices[i + 2]});
    m_indices = std::move(kept);
    if (!m_vertices.empty()) {
        m_min = m_max = m_vertices[0].position;
        for (const Vertex& v : m_vertices)
            for (int k = 0; k < 3; ++k) {
                m_min[k] = std::fmin(m_min[k], v.position[k]);
                m_max[k] = std::fmax(m_max[k], v.position[k]);
            }
    }
}

const std::shared_ptr<const Mesh>& Mesh::primitive(PrimitiveKind kind) {
    static const std::array<std::shared_ptr<const Mesh>, 6> all = {
        cube(), sphere(), cylinder(), capsule(), plane(), quadMesh()};
    return all[static_cast<size_t>(kind)];
}

const std::shared_ptr<const Mesh>& Mesh::sphereDetail(int level) {
    static const std::array<std::shared_ptr<const Mesh>, 4> levels = {primitive(PrimitiveKind::Sphere), sphere(8, 12),
                                                                       sphere(5, 8), sphere(4, 6)};
    return levels[static_cast<size_t>(std::clamp(level, 0, 3))];
}

const char* primitiveKindName(PrimitiveKind k) {
    switch (k) {
    case PrimitiveKind::Cube: return "Cube";
    case PrimitiveKind::Sphere: return "Sphere";
    case PrimitiveKind::Cylinder: return "Cylinder";
    case PrimitiveKind::Capsule: return "Capsule";
    case PrimitiveKind::Plane: return "Plane";
    case PrimitiveKind::Quad: return "Quad";
    }
    return "?";
}
