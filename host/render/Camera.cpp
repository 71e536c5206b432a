/*
 * Turns a camera's pose, field of view and viewport into matrices and pixel coordinates, and finds
 * the main or UI camera of a scene. The output size is shared by the whole process, so changing it
 * affects the aspect and screen mapping of all cameras. UI cameras sit in a list of their own,
 * which registration prunes and lookup only reads.
 */
#include "host/render/Camera.h"

#include <vector>

#include "host/Engine.h"
#include "host/ProcessState.h"

BS_COMPONENT(Camera)

namespace {
int g_outputWidth = 1280;
int g_outputHeight = 720;
// Checked handles: a UI camera destroyed with its scene reads as none and is skipped.
std::vector<Ref<Camera>> g_uiCameras;
} // namespace

BS_PROCESS_RESET(UiCameras) { g_uiCameras.clear(); }

void Camera::registerUiCamera(Camera* c) {
    if (!c) return;
    // Dropping dead handles here keeps the list from growing as scenes come and go.
    std::erase_if(g_uiCameras, [](const Ref<Camera>& r) { return !r.get(); });
    for (const Ref<Camera>& r : g_uiCameras)
        if (r.get() == c) return;
    g_uiCameras.emplace_back(c);
}

Camera* Camera::uiCameraIn(const Scene& scene) {
    // A handle can still resolve while its camera is being destroyed, hence the extra check.
    for (const Ref<Camera>& r : g_uiCameras)
        if (Camera* c = r.get(); c && !c->isBeingDestroyed() && &c->scene() == &scene) return c;
    return nullptr;
}

void Camera::setOutputSize(int width, int height) {
    // A zero or negative size is ignored and the last usable one stays.
    if (width > 0 && height > 0) {
        g_outputWidth = width;
        g_outputHeight = height;
    }
}
int Camera::outputWidth() { return g_outputWidth; }
int Camera::outputHeight() { return g_outputHeight; }

Camera* Camera::mainIn(const Scene& scene) {
    Camera* first = nullptr;
    for (Camera* c : scene.findAll<Camera>()) {
        if (c->object().compareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

Camera* Camera::main() {
    Engine* e = Engine::instance();
    if (!e || !e->scene()) return nullptr;
    return mainIn(*e->scene());
}

// Scale is left out, so scaling the object doesn't distort the view.
Mat4 Camera::viewMatrix() const { return Mat4::view(transform().position(), transform().rotation()); }

int Camera::pixelWidth() const {
    // Rounds to the nearest pixel (0.333 of 1280 gives 426); the minimum of 1 keeps aspect() from
    // dividing by zero.
    return std::max(1, static_cast<int>(viewportRect.z * g_outputWidth + 0.5f));
}
int Camera::pixelHeight() const {
    return std::max(1, static_cast<int>(viewportRect.w * g_outputHeight + 0.5f));
}
float Camera::aspect() const { return static_cast<float>(pixelWidth()) / pixelHeight(); }

Mat4 Camera::projectionMatrix() const {
    float n = std::max(nearClipPlane, 1e-4f);
    // Keeps the depth range from being empty: near 0.3 with far 0.1 uses far 0.3003.
    float f = std::max(farClipPlane, n * 1.001f);
    return Mat4::perspective(math::clamp(fieldOfView, 0.01f, 179.0f), aspect(), n, f);
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
    Vec4 clip = projectionMatrix() * (viewMatrix() * Vec4(world, 1));
    float z = clip.w; // left-handed perspective: w is the depth in front of the camera
    // Avoids dividing by zero for a point level with the camera. Points behind keep their negative
    // w, so their x and y come out mirrored; callers should check z.
    float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    float nx = clip.x / w, ny = clip.y / w;
    float px = viewportRect.x * g_outputWidth + (nx * 0.5f + 0.5f) * pixelWidth();
    float py = viewportRect.y * g_outputHeight + (ny * 0.5f + 0.5f) * pixelHeight();
    return {px, py, z};
}

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
    float nx = ((screen.x - viewportRect.x * g_outputWidth) / pixelWidth()) * 2 - 1;
    float ny = ((screen.y - viewportRect.y * g_outputHeight) / pixelHeight()) * 2 - 1;
    // Uses the same field of view clamp as projectionMatrix(), so this undoes
    // worldToScreenPoint(). At 60 degrees t is about 0.577; the right edge of a full 1280x720 view
    // at distance 10 lies about 10.26 to the side.
    float t = std::tan(math::clamp(fieldOfView, 0.01f, 179.0f) * math::DEG2RAD * 0.5f);
    Vec3 local{nx * t * aspect() * screen.z, ny * t * screen.z, screen.z};
    return transform().position() + transform().rotation() * local;
}
