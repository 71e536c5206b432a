// A perspective camera. The scene's main camera is the enabled camera tagged
// "MainCamera", else the first enabled camera. Cameras draw in order of `depth` (lower
// first); a camera with clearFlags Nothing or DepthOnly draws over the ones before it.
#pragma once

#include "host/render/LiveList.h"
#include "host/render/RenderFields.h"
#include "host/scene/Scene.h"

enum class CameraClear { Sky, SolidColor, DepthOnly, Nothing };
BS_ENUM_NAMES(CameraClear, "Sky", "SolidColor", "DepthOnly", "Nothing")

class Camera : public Component {
public:
    float fieldOfView = 60;      // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    CameraClear clearFlags = CameraClear::Sky;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    Color skyTop{0.25f, 0.45f, 0.8f, 1};
    Color skyHorizon{0.75f, 0.82f, 0.9f, 1};
    Color skyBottom{0.3f, 0.3f, 0.32f, 1};
    float depth = 0;
    int cullingMask = -1;               // bit per layer; -1 = every layer, 0 = nothing
    Vec4 viewportRect{0, 0, 1, 1};      // x, y, width, height in [0, 1] of the output

    // The main camera of the engine's current scene (or of `scene`); nullptr if none.
    static Camera* main();
    static Camera* mainIn(const Scene& scene);

    // The camera a scene's UI input module aims along its pointer's ray. The module
    // registers it when it makes it, so anything that wants "the camera UI is seen
    // through" (the input hub's returnUICamera) finds it without knowing the module.
    // The first live one registered in `scene` counts; nullptr when it has none yet.
    static void registerUiCamera(Camera* c);
    static Camera* uiCameraIn(const Scene& scene);

    Mat4 viewMatrix() const;
    Mat4 projectionMatrix() const; // with this camera's pixel aspect
    // Pixel size of this camera's part of the output.
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;
    // World point to screen pixels: x right, y up from the bottom-left of the output, z the
    // distance in front of the camera (negative behind it).
    Vec3 worldToScreenPoint(Vec3 world) const;
    // Pixel (x right, y up) to a world point `distance` in front of the camera.
    Vec3 screenToWorldPoint(Vec3 screen) const;

    // Size of what the renderer draws into; set by the render subsystem (1280 x 720 until then).
    static void setOutputSize(int width, int height);
    static int outputWidth();
    static int outputHeight();

    void onEnable() override { LiveList<Camera>::add(this, m_liveSlot); }
    void onDisable() override { LiveList<Camera>::remove(this, m_liveSlot); }
    size_t& liveSlot() { return m_liveSlot; }

    static void Describe(ComponentType<Camera>& t) {
        t.field("fieldOfView", &Camera::fieldOfView)
            .field("nearClipPlane", &Camera::nearClipPlane)
            .field("farClipPlane", &Camera::farClipPlane)
            .field("clearFlags", &Camera::clearFlags)
            .field("backgroundColor", &Camera::backgroundColor)
            .field("skyTop", &Camera::skyTop)
            .field("skyHorizon", &Camera::skyHorizon)
            .field("skyBottom", &Camera::skyBottom)
            .field("depth", &Camera::depth)
            .field("cullingMask", &Camera::cullingMask)
            .field("viewportRect", &Camera::viewportRect);
    }

private:
    size_t m_liveSlot = static_cast<size_t>(-1);
};
