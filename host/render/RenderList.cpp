/*
 * Turns polylines into list items and builds the matrices for ordinary, stereo and headset views.
 * Line points go into one shared array that each item refers to by range, while the view helpers
 * return plain values and touch no list.
 */
#include "host/render/RenderList.h"

void RenderList::addLine(const Material* material, const std::vector<Vec3>& points,
                         float startWidth, float endWidth, Color startColor, Color endColor,
                         bool loop, uint32_t layer) {
    // Nothing is added for fewer than two points, which also keeps the division by size - 1 below
    // from being by zero.
    if (points.size() < 2) return;
    // Widths and colours follow the distance along the line, the closing segment of a
    // loop included, so uneven spacing does not bunch the gradient.
    // Two passes (the length, then the running distance) instead of a list per line.
    float length = 0;
    for (size_t i = 1; i < points.size(); ++i) length += math::distance(points[i - 1], points[i]);
    float total = length + (loop ? math::distance(points.back(), points.front()) : 0.0f);
    LineItem item;
    item.material = material;
    // Must be taken before the loop appends this line's points.
    item.firstPoint = static_cast<uint32_t>(linePoints.size());
    item.pointCount = static_cast<uint32_t>(points.size());
    item.loop = loop;
    item.layer = layer;
    float along = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0) along += math::distance(points[i - 1], points[i]);
        // Points at x = 0, 1, 3 give t = 0, 1/3, 1. As a loop the closing 3 units make the total
        // 6, so the last point gets 0.5. If all points coincide, t follows the index instead.
        float t = total > 0 ? along / total
                            : static_cast<float>(i) / static_cast<float>(points.size() - 1);
        linePoints.push_back({points[i], math::lerpUnclamped(startWidth, endWidth, t),
                              math::lerpUnclamped(startColor, endColor, t)});
    }
    lines.push_back(item);
}

RenderView makePerspectiveView(Vec3 position, Quat rotation, float fovYDeg, float aspect,
                               float zNear, float zFar) {
    RenderView v;
    v.position = position;
    v.rotation = rotation;
    v.view = Mat4::view(position, rotation);
    v.projection = Mat4::perspective(fovYDeg, aspect, zNear, zFar);
    return v;
}

// Both eyes keep the camera's rotation and sit half the separation to either side along its own x
// axis: 0.064 becomes 0.032 each way. `eyeAspect` describes one half of the target, and the
// viewports replace the one in `mono`.
void makeStereoViews(RenderView mono, float eyeSeparation, float fovYDeg, float eyeAspect,
                     float zNear, float zFar, RenderView& left, RenderView& right) {
    Vec3 half = mono.rotation * Vec3{eyeSeparation * 0.5f, 0, 0};
    left = mono;
    right = mono;
    left.position = mono.position - half;
    right.position = mono.position + half;
    for (RenderView* v : {&left, &right}) {
        v->view = Mat4::view(v->position, v->rotation);
        v->projection = Mat4::perspective(fovYDeg, eyeAspect, zNear, zFar);
    }
    left.viewport = {0, 0, 0.5f, 1};
    right.viewport = {0.5f, 0, 0.5f, 1};
}

RenderView makeEyeView(Vec3 cameraPosition, Quat cameraRotation, const EyeView& eye, float zNear, float zFar) {
    RenderView v;
    v.position = cameraPosition + cameraRotation * eye.position;
    // Normalizing stops rounding in the product from leaving a rotation that is not of unit
    // length.
    v.rotation = math::normalize(cameraRotation * eye.rotation);
    v.view = Mat4::view(v.position, v.rotation);
    v.projection = Mat4::perspectiveTangents(eye.tanLeft, eye.tanRight, eye.tanUp, eye.tanDown, zNear, zFar);
    return v;
}
