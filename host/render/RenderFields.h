// How scene files spell the rendering value types. Included by every rendering
// component header, so the registry sees these before it builds any field reader.
//
//   gradient:  ["#00ffff", "#ff00ff"]                         (two keys, alpha from the colours)
//              {"colorKeys": [{"color": [1, 0, 0], "time": 0}, ...],
//               "alphaKeys": [{"alpha": 1, "time": 0}, ...], "mode": "Blend" | "Fixed"}
//   curve:     [[0, 0], [0.5, 1], [1, 0]]                     (time, value; smooth tangents)
//              [[t, v, inTangent, outTangent], ...] or {"keys": [...], "preWrap": "Loop",
//               "postWrap": "Clamp" | "Loop" | "PingPong"}
//   material:  "materials/glow.json" (a shared asset) or inline, private to the renderer:
//              {"shader": "Lit", "color": [..], "emission": [..], "texture": "tex.png",
//               "floats": {"_Blend": 0.5}, "ints": {"_Flip": 1}, "colors": {...},
//               "blend": "Opaque" | "Alpha" | "Additive"}
#pragma once

#include <memory>

#include "host/render/Curve.h"
#include "host/render/Gradient.h"
#include "host/render/Material.h"
#include "host/scene/Registry.h"

BS_ENUM_NAMES(BlendMode, "Opaque", "Alpha", "Additive")

template <> struct FieldTraits<Gradient> {
    static void read(Gradient& f, const json::Value& v, ReadContext& c);
    static json::Value write(const Gradient& f);
    static constexpr const char* name = "gradient";
};

template <> struct FieldTraits<Curve> {
    static void read(Curve& f, const json::Value& v, ReadContext& c);
    static json::Value write(const Curve& f);
    static constexpr const char* name = "curve";
};

template <> struct FieldTraits<std::shared_ptr<Material>> {
    static void read(std::shared_ptr<Material>& f, const json::Value& v, ReadContext& c);
    static json::Value write(const std::shared_ptr<Material>& f);
    static constexpr const char* name = "material";
};

// Reads a material description (the inline form above); errors go to `c`.
std::shared_ptr<Material> readMaterial(const json::Value& v, ReadContext& c);
json::Value writeMaterial(const Material& m);
