// glTF 2.0 geometry import for Mesh::loadGltf. tinygltf (and the JSON library it brings)
// stays inside this file.
//
// glTF is right-handed with counter-clockwise front faces; the engine is left-handed
// with clockwise front faces. Mirroring X maps one onto the other while keeping +Y up
// and +Z as the asset's front, and the mirror also reverses each triangle's winding, so
// the index order is swapped to keep front faces in front.
#include <tiny_gltf.h>

#include <cstring>

#include "host/render/Mesh.h"

namespace {
// Reads `comps` floats (or normalised integers) per element of an accessor, with every
// offset checked against the buffer: a malformed file must fail, not read out of bounds.
bool readFloats(const tinygltf::Model& m, int accessorIndex, int comps, std::vector<float>& out,
                std::string& err) {
    // tinygltf marks an absent reference with -1, so negative indices are refused along with those
    // past the end.
    if (accessorIndex < 0 || accessorIndex >= static_cast<int>(m.accessors.size())) {
        err = "accessor index out of range";
        return false;
    }
    const auto& acc = m.accessors[accessorIndex];
    int accComps = tinygltf::GetNumComponentsInType(acc.type);
    // The element size below is built from `comps`, so a mismatch would split the data at the
    // wrong places. A VEC2 accessor used for positions, where 3 components are asked for, stops
    // here.
    if (accComps != comps) {
        err = "accessor " + std::to_string(accessorIndex) + " has the wrong element type";
        return false;
    }
    // glTF lets an accessor omit its buffer view and stand for zeros; this reader treats that as
    // an error, so vertex data has to be backed by real bytes.
    if (acc.bufferView < 0 || acc.bufferView >= static_cast<int>(m.bufferViews.size())) {
        err = "accessor " + std::to_string(accessorIndex) + " has no buffer view";
        return false;
    }
    const auto& view = m.bufferViews[acc.bufferView];
    if (view.buffer < 0 || view.buffer >= static_cast<int>(m.buffers.size())) {
        err = "buffer view without a buffer";
        return false;
    }
    const auto& buf = m.buffers[view.buffer].data;
    int compSize = tinygltf::GetComponentSizeInBytes(acc.componentType);
    // An unknown type gives a negative size, which must be caught before the cast to size_t turns
    // it into a huge number.
    if (compSize <= 0) {
        err = "unknown component type";
        return false;
    }
    size_t elemSize = static_cast<size_t>(compSize) * comps;
    // A byteStride of 0 means tightly packed: three floats then advance by 12 bytes. Interleaved
    // data gives its own stride, counted from the start of one element to the start of the next.
    size_t stride = view.byteStride ? view.byteStride : elemSize;
    // Every element takes at least a byte: a larger count is a lie, and checking it first
    // keeps the offset arithmetic below from overflowing.
    if (acc.count > buf.size() || stride > 4096) {
        err = "accessor " + std::to_string(accessorIndex) + " reads past its buffer";
        return false;
    }
    size_t start = view.byteOffset + acc.byteOffset;
    if (acc.count > 0) {
        // The last element needs only its own bytes, not a whole stride. Three 12-byte positions
        // at stride 32 from offset 0 end at 32 * 2 + 12 = 76, so a 76-byte buffer is enough
        // although 3 * 32 is 96. The count is known to be above 0 here, so count - 1 cannot wrap.
        size_t last = start + stride * (acc.count - 1) + elemSize;
        // The view's length is itself a number from the file, so the end is held against both the
        // view and the real buffer. A stride shorter than an element would make neighbours overlap
        // and is refused too.
        if (last > view.byteOffset + view.byteLength || last > buf.size() || stride < elemSize) {
            err = "accessor " + std::to_string(accessorIndex) + " reads past its buffer";
            return false;
        }
    }
    // Sized only after the checks, so a false count cannot ask for an enormous allocation.
    out.resize(acc.count * comps);
    for (size_t i = 0; i < acc.count; ++i) {
        const unsigned char* p = buf.data() + start + stride * i;
        for (int c = 0; c < comps; ++c) {
            float v = 0;
            switch (acc.componentType) {
            // memcpy, because the file's offsets need not leave the value aligned for a direct
            // float read.
            case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&v, p + 4 * c, 4); break;
            // Integers map onto 0 to 1: a byte of 255 becomes 1.0 and 51 becomes 0.2.
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: v = p[c] / 255.0f; break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t s;
                std::memcpy(&s, p + 2 * c, 2);
                v = s / 65535.0f;
                break;
            }
            // Types with a valid size but no conversion here, such as signed shorts, get past the
            // size check and end up in this case. `out` is then only partly filled, so callers
            // must drop it on failure.
            default:
                err = "unsupported component type for vertex data";
                return false;
            }
            out[i * comps + c] = v;
        }
    }
    return true;
}

// Widens 1-, 2- or 4-byte indices to 32 bits, using the same kind of bounds checks as readFloats.
// The index values are not judged here, because only meshFromModel knows how many vertices the
// primitive has.
bool readIndices(const tinygltf::Model& m, int accessorIndex, std::vector<uint32_t>& out,
                 std::string& err) {
    if (accessorIndex < 0 || accessorIndex >= static_cast<int>(m.accessors.size())) {
        err = "index accessor out of range";
        return false;
    }
    const auto& acc = m.accessors[accessorIndex];
    if (acc.bufferView < 0 || acc.bufferView >= static_cast<int>(m.bufferViews.size())) {
        err = "index accessor has no buffer view";
        return false;
    }
    const auto& view = m.bufferViews[acc.bufferView];
    if (view.buffer < 0 || view.buffer >= static_cast<int>(m.buffers.size())) {
        err = "buffer view without a buffer";
        return false;
    }
    const auto& buf = m.buffers[view.buffer].data;
    int size = tinygltf::GetComponentSizeInBytes(acc.componentType);
    if (size != 1 && size != 2 && size != 4) {
        err = "unsupported index type";
        return false;
    }
    size_t stride = view.byteStride ? view.byteStride : size;
    if (acc.count > buf.size() || stride > 4096) {
        err = "index accessor reads past its buffer";
        return false;
    }
    size_t start = view.byteOffset + acc.byteOffset;
    if (acc.count > 0) {
        // For 36 two-byte indices from offset 288 this gives 288 + 2 * 35 + 2 = 360, the first
        // byte past the data.
        size_t last = start + stride * (acc.count - 1) + size;
        if (last > view.byteOffset + view.byteLength || last > buf.size()) {
            err = "index accessor reads past its buffer";
            return false;
        }
    }
    out.resize(acc.count);
    for (size_t i = 0; i < acc.count; ++i) {
        const unsigned char* p = buf.data() + start + stride * i;
        uint32_t v = 0;
        if (size == 1) v = p[0];
        else if (size == 2) {
            uint16_t s;
            std::memcpy(&s, p, 2);
            v = s;
        } else std::memcpy(&v, p, 4);
        out[i] = v;
    }
    return true;
}

// Geometry only: textures are the material's business, so images are not decoded.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
               const unsigned char*, int, void*) {
    // Must report success: tinygltf takes false as a failed image and would fail the whole load.
    return true;
}
} // namespace

namespace {
// Declared ahead because both loaders below end in it, while its definition follows them.
Result<std::shared_ptr<Mesh>> meshFromModel(const tinygltf::Model& model, const std::string& path);

// Turns tinygltf's message into one that fits at the end of a sentence: a default when there is
// none, and no trailing line breaks.
std::string trimmed(std::string err) {
    if (err.empty()) err = "not a readable glTF file";
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    return err;
}
} // namespace

// The file extension picks the reader here, whereas parseGltf looks at the content. Both then
// share meshFromModel.
Result<std::shared_ptr<Mesh>> Mesh::loadGltf(const std::string& path) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(skipImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    bool binary = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".glb") == 0 ||
                                       path.compare(path.size() - 4, 4, ".GLB") == 0);
    bool ok = binary ? loader.LoadBinaryFromFile(&model, &err, &warn, path)
                     : loader.LoadASCIIFromFile(&model, &err, &warn, path);
    if (!ok) return makeError(path, "cannot read glTF mesh: " + trimmed(err));
    return meshFromModel(model, path);
}

Result<std::shared_ptr<Mesh>> Mesh::parseGltf(std::string_view bytes, const std::string& where,
                                              const std::string& baseDir) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(skipImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    // A binary glTF starts with the four bytes "glTF", while the JSON form starts with an object,
    // so the content decides and no file name is needed. `baseDir` is where tinygltf looks up
    // buffers named by relative URIs.
    bool binary = bytes.size() >= 4 && bytes.substr(0, 4) == "glTF";
    bool ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn,
                                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                                   static_cast<unsigned int>(bytes.size()), baseDir)
                     : loader.LoadASCIIFromString(&model, &err, &warn, bytes.data(),
                                                  static_cast<unsigned int>(bytes.size()), baseDir);
    if (!ok) return makeError(where, "cannot read glTF mesh: " + trimmed(err));
    return meshFromModel(model, where);
}

namespace {
// Merges the triangle primitives of the file's first mesh into one vertex and index list. Further
// meshes and the node transforms are not read, so the geometry stays in the mesh's own space.
Result<std::shared_ptr<Mesh>> meshFromModel(const tinygltf::Model& model, const std::string& path) {
    std::string err;
    if (model.meshes.empty()) return makeError(path, "glTF file holds no mesh");

    const auto& mesh = model.meshes[0];
    std::vector<Vertex> verts;
    std::vector<uint32_t> indices;
    for (const auto& prim : mesh.primitives) {
        // Lines, points, strips and fans are skipped rather than failing the file; -1 is
        // tinygltf's unset mode, and glTF's default is triangles. If nothing usable remains, the
        // empty index list is reported at the end.
        if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) continue;
        auto pos = prim.attributes.find("POSITION");
        if (pos == prim.attributes.end()) continue;
        std::vector<float> p, n, uv;
        if (!readFloats(model, pos->second, 3, p, err)) return makeError(path, err);
        size_t count = p.size() / 3;
        if (auto it = prim.attributes.find("NORMAL"); it != prim.attributes.end()) {
            if (!readFloats(model, it->second, 3, n, err)) return makeError(path, err);
            // The vertex loop reads positions, normals and uvs with the same i, so the lengths
            // have to agree.
            if (n.size() != p.size()) return makeError(path, "normal count differs from positions");
        }
        if (auto it = prim.attributes.find("TEXCOORD_0"); it != prim.attributes.end()) {
            if (!readFloats(model, it->second, 2, uv, err)) return makeError(path, err);
            if (uv.size() / 2 != count) return makeError(path, "uv count differs from positions");
        }
        std::vector<uint32_t> local;
        if (prim.indices >= 0) {
            if (!readIndices(model, prim.indices, local, err)) return makeError(path, err);
        } else {
            // Without indices, each three consecutive vertices form a triangle, so the sequence 0,
            // 1, 2, ... lets the rest of the code treat both cases alike.
            local.resize(count);
            for (size_t i = 0; i < count; ++i) local[i] = static_cast<uint32_t>(i);
        }
        // Checked before `base` is added: afterwards a bad index could land on another primitive's
        // vertex unnoticed, or past the end of `verts` when normals are summed.
        for (uint32_t i : local)
            if (i >= count) return makeError(path, "index " + std::to_string(i) + " out of range");

        // Indices count from 0 within each primitive. If earlier ones left 24 vertices, local
        // index 0 becomes 24 in the merged list.
        uint32_t base = static_cast<uint32_t>(verts.size());
        for (size_t i = 0; i < count; ++i) {
            Vertex v;
            v.position = {-p[3 * i], p[3 * i + 1], p[3 * i + 2]};
            if (!n.empty()) v.normal = {-n[3 * i], n[3 * i + 1], n[3 * i + 2]};
            // Uvs need no flip: v grows downward in glTF, as it does in the shapes generated in
            // Mesh.cpp.
            if (!uv.empty()) v.uv = {uv[2 * i], uv[2 * i + 1]};
            verts.push_back(v);
        }
        bool needNormals = n.empty();
        // A trailing incomplete triangle is ignored: 7 indices give two triangles.
        for (size_t t = 0; t + 2 < local.size(); t += 3) {
            // Local corners 0, 1, 2 come out as 0, 2, 1. With corners (0,0,0), (1,0,0), (0,1,0),
            // mirroring and swapping give edges (0,1,0) and (-1,0,0), whose cross product is +Z,
            // the side the asset faced.
            uint32_t a = base + local[t], b = base + local[t + 2], c = base + local[t + 1];
            indices.insert(indices.end(), {a, b, c});
            if (needNormals) {
                // Flat-ish normals from the faces when the file has none.
                Vec3 f = math::cross(verts[b].position - verts[a].position,
                                     verts[c].position - verts[a].position);
                // The cross product's length is twice the face's area, so larger faces weigh more
                // in a shared vertex's normal until it is normalised below.
                verts[a].normal += f;
                verts[b].normal += f;
                verts[c].normal += f;
            }
        }
        if (needNormals)
            for (size_t i = base; i < verts.size(); ++i) verts[i].normal = math::normalize(verts[i].normal);
    }
    if (indices.empty()) return makeError(path, "glTF mesh has no triangles");
    std::string name = mesh.name.empty() ? path : mesh.name;
    return std::make_shared<Mesh>(std::move(verts), std::move(indices), std::move(name));
}
} // namespace
