/*
 * Connects the engine to an OpenXR headset: it makes the instance, actions, EGL session and
 * swapchain, paces the engine's loop, and feeds head and controller state to the Headset input. A
 * frame starts in nextFrame, which handles runtime events, waits, begins the frame and gives the
 * renderer an image. The input stage locates head and controllers for that frame's display time,
 * and the submit stage ends the frame. SessionLifecycle decides when to begin, end, destroy or
 * remake the session, and apply carries its answers out. Impl holds the shared state, which the
 * engine's stages reach through a bare pointer.
 */
#include "host/platform/openxr/XrHeadset.h"

#include <epoxy/egl.h>

// OpenXR structures are filled by naming their type only; the rest starts zeroed.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#define XR_USE_PLATFORM_EGL
#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "host/audio/AudioSubsystem.h"
#include "host/core/Log.h"
#include "host/input/Headset.h"
#include "host/input/Input.h"
#include "host/platform/egl/EglContext.h"
#include "host/platform/openxr/ControllerMapping.h"
#include "host/platform/openxr/XrConvert.h"
#include "host/platform/openxr/SessionLifecycle.h"
#include "host/render/Camera.h"
#include "host/render/RenderSubsystem.h"
#include "host/time/Time.h"
#include "host/ui/ModalDialog.h"

namespace {

// Seconds on a clock that does not jump when the system time is set. The lifecycle's deadlines,
// the idle pacing and the submit statistics are measured on it, so their times can be compared.
double steadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The runtime can name a result only through a live instance. Without one, or when that call
// fails, the switch names a few errors by hand and other codes are shown as their number.
std::string resultName(XrInstance inst, XrResult r) {
    char buf[XR_MAX_RESULT_STRING_SIZE] = {};
    if (inst != XR_NULL_HANDLE && xrResultToString(inst, r, buf) == XR_SUCCESS) return buf;
    switch (r) {
    case XR_ERROR_RUNTIME_UNAVAILABLE: return "XR_ERROR_RUNTIME_UNAVAILABLE";
    case XR_ERROR_RUNTIME_FAILURE: return "XR_ERROR_RUNTIME_FAILURE";
    case XR_ERROR_INSTANCE_LOST: return "XR_ERROR_INSTANCE_LOST";
    case XR_ERROR_EXTENSION_NOT_PRESENT: return "XR_ERROR_EXTENSION_NOT_PRESENT";
    case XR_ERROR_FORM_FACTOR_UNAVAILABLE: return "XR_ERROR_FORM_FACTOR_UNAVAILABLE";
    default: return fmt::format("XrResult {}", static_cast<int>(r));
    }
}

// Suits positions and linear velocities, which flip z. An angular velocity must go through
// xrconv::angularVelocity instead, since it flips x and y: (0, 1, 0) becomes (0, -1, 0) there but
// would stay as it is here.
Vec3 toEngine(const XrVector3f& v) { return xrconv::position(v.x, v.y, v.z); }
Quat toEngine(const XrQuaternionf& q) { return xrconv::rotation(q.x, q.y, q.z, q.w); }
XrPosef toRuntime(Vec3 p, Quat q) {
    Vec3 rp = xrconv::toRuntimePosition(p);
    Quat rq = xrconv::toRuntimeRotation(math::normalize(q));
    XrPosef out;
    out.position = {rp.x, rp.y, rp.z};
    out.orientation = {rq.x, rq.y, rq.z, rq.w};
    return out;
}

constexpr int64_t kGlSrgb8Alpha8 = 0x8C43; // GL_SRGB8_ALPHA8
constexpr int64_t kGlRgba8 = 0x8058;       // GL_RGBA8

} // namespace

// Owns the OpenXR handles and the GL context. Handles start null and are put back to null when
// destroyed, so shutdown can clear up after a start that stopped partway.
struct XrHeadset::Impl {
    // Null until start has built the session and renderer, and again once closeSession runs. The
    // quit in apply and the loss handling in findSystem depend on that.
    Engine* engine = nullptr;
    Options options;
    XrInstance instance = XR_NULL_HANDLE;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    XrSession session = XR_NULL_HANDLE;
    XrSpace appSpace = XR_NULL_HANDLE;  // LOCAL, moved by recentering
    XrSpace viewSpace = XR_NULL_HANDLE; // the head
    // Pose of appSpace inside the LOCAL space, in the runtime's axes. destroySession leaves it
    // alone, so a session made after a loss keeps the user's recentering. The quaternion is
    // written x, y, z, w, so this is the identity.
    XrPosef appSpaceOffset{{0, 0, 0, 1}, {0, 0, 0}};
    XrSwapchain swapchain = XR_NULL_HANDLE;
    int eyeWidth = 0, eyeHeight = 0;
    std::vector<XrSwapchainImageOpenGLKHR> images;
    TextureTargets targets;
    XrEnvironmentBlendMode blendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    bool huawei = false;

    XrActionSet actionSet = XR_NULL_HANDLE;
    std::array<XrAction, static_cast<size_t>(ControllerAction::Count)> actions{};
    std::array<XrPath, 2> handPaths{};
    std::array<XrSpace, 2> aimSpaces{};
    std::array<std::string, 2> handProfiles;

    std::unique_ptr<EglContext> gl;
    RenderSubsystem* render = nullptr;
    SessionLifecycle life;
    ControllerMapper mapper;

    // The frame in flight.
    bool frameBegun = false;
    bool imageAcquired = false;
    bool layerReady = false;
    // Display time of the current frame in nanoseconds, taken from xrWaitFrame. Poses are located
    // for this time and the frame is submitted with it; zero means no frame has been waited for
    // yet.
    XrTime predicted = 0;
    // Previous frame's display time, or 0 after an idle step, so that a pause is not counted as
    // frame time.
    XrTime lastPredicted = 0;
    XrDuration period = 0;
    // Eye poses and fields of view located for this frame. They stay in the runtime's axes so
    // endFrameIfBegun can submit exactly what the eyes were drawn with.
    std::array<XrView, 2> views{};

    // Pacing while no frames are waited for.
    double lastIdle = -1;

    // The camera the head drives, and where the scene placed it.
    Ref<Camera> camera;
    Vec3 cameraBasePos;
    Quat cameraBaseRot;

    // The quit dialog.
    Ref<ModalDialog> dialog;
    bool dialogBackWasDown = true;
    bool dialogTriggerWasDown = true;

    // Statistics.
    uint64_t submitted = 0;
    double firstSubmit = -1, lastSubmit = -1;
    bool pausedLogged = false;

    PFN_xrGetOpenGLGraphicsRequirementsKHR getGlRequirements = nullptr;
    std::set<std::string> warned;
    bool runtimeLost = false;

    ~Impl() { shutdown(); }

    // ---- helpers -------------------------------------------------------------------
    std::string name(XrResult r) const { return resultName(instance, r); }
    // Passes success through and turns a loss into a lifecycle step. A loss can run destroySession
    // before this returns, so after a false result the session and its handles may be gone.
    bool check(XrResult r, const char* what) {
        if (XR_SUCCEEDED(r)) return true;
        if (r == XR_ERROR_INSTANCE_LOST || r == XR_ERROR_SESSION_LOST) onLost(r);
        else if (std::string w = fmt::format("headset: {} failed ({})", what, name(r)); warned.insert(w).second)
            Log::warning(w); // once: a failure that repeats every frame says nothing new
        return false;
    }
    // The runtime lost the session, or went away altogether (its service died): the
    // same as the events that announce it, whichever call noticed first.
    void onLost(XrResult r) {
        if (r == XR_ERROR_INSTANCE_LOST) {
            // onInstanceLossPending marks the lifecycle finished before apply acts, so calls made
            // by apply that fail with the same error come back here and stop. A session loss is
            // held off in the same way, because hasSession is false by then.
            if (life.finished()) return;
            Log::warning("headset: the runtime is gone; stopping");
            runtimeLost = true;
            apply(life.onInstanceLossPending());
        } else if (life.hasSession()) {
            Log::warning("headset: the runtime lost the session; trying again");
            apply(life.onStateChanged(SessionPhase::LossPending, steadyNow()));
        }
    }
    XrPath path(const char* s) {
        XrPath p = XR_NULL_PATH;
        xrStringToPath(instance, s, &p);
        return p;
    }
    std::string pathString(XrPath p) {
        if (p == XR_NULL_PATH) return {};
        char buf[XR_MAX_PATH_LENGTH] = {};
        uint32_t n = 0;
        if (XR_FAILED(xrPathToString(instance, p, sizeof(buf), &n, buf))) return {};
        return buf;
    }

    // ---- start ---------------------------------------------------------------------
    Result<void> createInstance() {
        const char* where = "headset";
        uint32_t count = 0;
        // OpenXR lists are read in two calls: the first, with capacity 0, returns the count and
        // the second fills the array. Structure elements must carry their type before the second
        // call.
        XrResult r = xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr);
        if (XR_FAILED(r))
            return makeError(where, fmt::format("no OpenXR runtime ({})", resultName(XR_NULL_HANDLE, r)));
        std::vector<XrExtensionProperties> exts(count, {XR_TYPE_EXTENSION_PROPERTIES});
        xrEnumerateInstanceExtensionProperties(nullptr, count, &count, exts.data());
        auto has = [&](const char* n) {
            return std::any_of(exts.begin(), exts.end(), [&](auto& e) { return std::strcmp(e.extensionName, n) == 0; });
        };
        if (!has(XR_KHR_OPENGL_ENABLE_EXTENSION_NAME))
            return makeError(where, "the OpenXR runtime offers no OpenGL sessions (" XR_KHR_OPENGL_ENABLE_EXTENSION_NAME ")");
        if (!has(XR_MNDX_EGL_ENABLE_EXTENSION_NAME))
            return makeError(where, "the OpenXR runtime offers no EGL sessions (" XR_MNDX_EGL_ENABLE_EXTENSION_NAME ")");
        std::vector<const char*> enable{XR_KHR_OPENGL_ENABLE_EXTENSION_NAME, XR_MNDX_EGL_ENABLE_EXTENSION_NAME};
        // Optional, unlike the two above: without it the program still starts and createActions
        // leaves that controller profile out.
        huawei = has(XR_HUAWEI_CONTROLLER_INTERACTION_EXTENSION_NAME);
        if (huawei) enable.push_back(XR_HUAWEI_CONTROLLER_INTERACTION_EXTENSION_NAME);

        XrInstanceCreateInfo ci{XR_TYPE_INSTANCE_CREATE_INFO};
        std::snprintf(ci.applicationInfo.applicationName, XR_MAX_APPLICATION_NAME_SIZE, "%s", options.appName.c_str());
        ci.applicationInfo.applicationVersion = 1;
        std::snprintf(ci.applicationInfo.engineName, XR_MAX_ENGINE_NAME_SIZE, "beatscape");
        ci.applicationInfo.engineVersion = 1;
        ci.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
        ci.enabledExtensionCount = static_cast<uint32_t>(enable.size());
        ci.enabledExtensionNames = enable.data();
        r = xrCreateInstance(&ci, &instance);
        if (XR_FAILED(r)) {
            instance = XR_NULL_HANDLE;
            return makeError(where, fmt::format("no OpenXR runtime ({})", resultName(XR_NULL_HANDLE, r)));
        }
        XrInstanceProperties props{XR_TYPE_INSTANCE_PROPERTIES};
        if (XR_SUCCEEDED(xrGetInstanceProperties(instance, &props)))
            Log::info(fmt::format("headset: runtime {} {}.{}.{}", props.runtimeName, XR_VERSION_MAJOR(props.runtimeVersion),
                                  XR_VERSION_MINOR(props.runtimeVersion), XR_VERSION_PATCH(props.runtimeVersion)));
        // Extension functions have to be looked up per instance through this call. findSystem
        // treats a null pointer as an error.
        xrGetInstanceProcAddr(instance, "xrGetOpenGLGraphicsRequirementsKHR",
                              reinterpret_cast<PFN_xrVoidFunction*>(&getGlRequirements));
        return {};
    }

    // Picks the head-mounted display and makes the queries a session depends on. It runs at start
    // and again before a session is remade, so the system id is asked for afresh.
    Result<void> findSystem() {
        XrSystemGetInfo gi{XR_TYPE_SYSTEM_GET_INFO};
        gi.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
        XrResult r = xrGetSystem(instance, &gi, &system);
        if (r == XR_ERROR_INSTANCE_LOST && engine) onLost(r); // while making a session again
        if (XR_FAILED(r)) return makeError("headset", fmt::format("no headset connected ({})", name(r)));
        XrSystemProperties sp{XR_TYPE_SYSTEM_PROPERTIES};
        if (XR_SUCCEEDED(xrGetSystemProperties(instance, system, &sp)))
            Log::info(fmt::format("headset: {}", sp.systemName));
        // Required before a session: the runtime checks that it was asked.
        XrGraphicsRequirementsOpenGLKHR req{XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR};
        if (!getGlRequirements) return makeError("headset", "the runtime lacks xrGetOpenGLGraphicsRequirementsKHR");
        r = getGlRequirements(instance, system, &req);
        if (XR_FAILED(r)) return makeError("headset", fmt::format("OpenGL requirements unknown ({})", name(r)));
        // Both sides are packed versions with the major number on top, so they compare as plain
        // numbers: 4.5.0 passes and 4.7.0 is refused.
        if (req.minApiVersionSupported > XR_MAKE_VERSION(4, 6, 0))
            return makeError("headset", "the runtime needs a newer OpenGL than 4.6");
        uint32_t n = 0;
        xrEnumerateEnvironmentBlendModes(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 0, &n, nullptr);
        std::vector<XrEnvironmentBlendMode> modes(n);
        xrEnumerateEnvironmentBlendModes(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, n, &n, modes.data());
        if (!modes.empty()) blendMode = modes.front();
        return {};
    }

    // Makes the actions and suggests bindings for them. It must run before createSession, since
    // OpenXR takes no suggestions once the action set is attached to a session. The set belongs to
    // the instance, so a remade session attaches the same one.
    Result<void> createActions() {
        XrActionSetCreateInfo si{XR_TYPE_ACTION_SET_CREATE_INFO};
        std::snprintf(si.actionSetName, XR_MAX_ACTION_SET_NAME_SIZE, "controller");
        std::snprintf(si.localizedActionSetName, XR_MAX_LOCALIZED_ACTION_SET_NAME_SIZE, "Controller");
        XrResult r = xrCreateActionSet(instance, &si, &actionSet);
        if (XR_FAILED(r)) return makeError("headset", fmt::format("cannot make the action set ({})", name(r)));
        handPaths = {path("/user/hand/left"), path("/user/hand/right")};
        for (size_t i = 0; i < actions.size(); ++i) {
            ControllerAction a = static_cast<ControllerAction>(i);
            XrActionCreateInfo ai{XR_TYPE_ACTION_CREATE_INFO};
            std::string n(controllerActionName(a));
            std::snprintf(ai.actionName, XR_MAX_ACTION_NAME_SIZE, "%s", n.c_str());
            std::snprintf(ai.localizedActionName, XR_MAX_LOCALIZED_ACTION_NAME_SIZE, "%s", n.c_str());
            switch (controllerActionKind(a)) {
            case ControllerActionKind::Boolean: ai.actionType = XR_ACTION_TYPE_BOOLEAN_INPUT; break;
            case ControllerActionKind::Float: ai.actionType = XR_ACTION_TYPE_FLOAT_INPUT; break;
            case ControllerActionKind::Vector2: ai.actionType = XR_ACTION_TYPE_VECTOR2F_INPUT; break;
            case ControllerActionKind::Pose: ai.actionType = XR_ACTION_TYPE_POSE_INPUT; break;
            }
            ai.countSubactionPaths = 2;
            ai.subactionPaths = handPaths.data();
            r = xrCreateAction(actionSet, &ai, &actions[i]);
            if (XR_FAILED(r)) return makeError("headset", fmt::format("cannot make the action {} ({})", n, name(r)));
        }
        int suggested = 0;
        for (const ControllerProfile& p : controllerProfiles()) {
            // Profiles without an extension are kept, and one that needs the Huawei extension is
            // kept if that was enabled. OpenXR refuses suggestions for a profile whose extension
            // is off.
            if (!p.extension.empty() && !(p.extension == XR_HUAWEI_CONTROLLER_INTERACTION_EXTENSION_NAME && huawei)) continue;
            std::vector<XrActionSuggestedBinding> b;
            for (int hand = 0; hand < 2; ++hand)
                for (const ControllerBinding& x : hand == 0 ? p.left : p.right) {
                    std::string full = std::string(hand == 0 ? "/user/hand/left/" : "/user/hand/right/") +
                                       std::string(x.component);
                    b.push_back({actions[static_cast<size_t>(x.action)], path(full.c_str())});
                }
            XrInteractionProfileSuggestedBinding sb{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
            std::string prof(p.path);
            sb.interactionProfile = path(prof.c_str());
            sb.countSuggestedBindings = static_cast<uint32_t>(b.size());
            sb.suggestedBindings = b.data();
            r = xrSuggestInteractionProfileBindings(instance, &sb);
            if (XR_FAILED(r)) Log::warning(fmt::format("headset: bindings for {} refused ({})", prof, name(r)));
            else ++suggested;
        }
        if (suggested == 0) return makeError("headset", "the runtime accepted no controller bindings");
        return {};
    }

    // Session, spaces, swapchain; the GL context is current.
    Result<void> createSession() {
        XrGraphicsBindingEGLMNDX binding{XR_TYPE_GRAPHICS_BINDING_EGL_MNDX};
        binding.getProcAddress = epoxy_eglGetProcAddress;
        binding.display = static_cast<EGLDisplay>(gl->nativeDisplay());
        binding.config = static_cast<EGLConfig>(gl->nativeConfig());
        binding.context = static_cast<EGLContext>(gl->nativeContext());
        XrSessionCreateInfo ci{XR_TYPE_SESSION_CREATE_INFO};
        ci.next = &binding;
        ci.systemId = system;
        XrResult r = xrCreateSession(instance, &ci, &session);
        if (XR_FAILED(r)) {
            session = XR_NULL_HANDLE;
            return makeError("headset", fmt::format("cannot start a session on EGL ({})", name(r)));
        }
        XrReferenceSpaceCreateInfo rs{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
        rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
        rs.poseInReferenceSpace = {{0, 0, 0, 1}, {0, 0, 0}};
        r = xrCreateReferenceSpace(session, &rs, &viewSpace);
        // From here on a failure leaves some handles made. The callers clean up: apply calls
        // destroySession, and a failed start destroys Impl.
        if (XR_FAILED(r)) return makeError("headset", fmt::format("no view space ({})", name(r)));
        if (!createAppSpace()) return makeError("headset", "no local space");
        for (int hand = 0; hand < 2; ++hand) {
            XrActionSpaceCreateInfo as{XR_TYPE_ACTION_SPACE_CREATE_INFO};
            as.action = actions[static_cast<size_t>(ControllerAction::AimPose)];
            as.subactionPath = handPaths[static_cast<size_t>(hand)];
            as.poseInActionSpace = {{0, 0, 0, 1}, {0, 0, 0}};
            r = xrCreateActionSpace(session, &as, &aimSpaces[static_cast<size_t>(hand)]);
            if (XR_FAILED(r)) return makeError("headset", fmt::format("no controller space ({})", name(r)));
        }
        XrSessionActionSetsAttachInfo ai{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
        ai.countActionSets = 1;
        ai.actionSets = &actionSet;
        r = xrAttachSessionActionSets(session, &ai);
        if (XR_FAILED(r)) return makeError("headset", fmt::format("cannot attach the actions ({})", name(r)));
        if (auto s = createSwapchain(); !s) return s;
        // Comes last, so the lifecycle learns of a session only when all its parts exist; a loss
        // noticed before that does not run destroySession in the middle of this function.
        life.sessionCreated();
        return {};
    }

    // Makes the new space before it destroys the old one, so a refused request leaves the current
    // space in place. Both a new session and recenter use it, with appSpaceOffset set beforehand.
    bool createAppSpace() {
        XrReferenceSpaceCreateInfo rs{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
        rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
        rs.poseInReferenceSpace = appSpaceOffset;
        XrSpace s = XR_NULL_HANDLE;
        if (!check(xrCreateReferenceSpace(session, &rs, &s), "xrCreateReferenceSpace")) return false;
        if (appSpace != XR_NULL_HANDLE) xrDestroySpace(appSpace);
        appSpace = s;
        return true;
    }

    Result<void> createSwapchain() {
        uint32_t n = 0;
        xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 0, &n, nullptr);
        if (n != 2) return makeError("headset", fmt::format("expected two eyes, the runtime has {}", n));
        std::array<XrViewConfigurationView, 2> vc{};
        for (auto& v : vc) v.type = XR_TYPE_VIEW_CONFIGURATION_VIEW;
        xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 2, &n, vc.data());
        // Both eyes share one size, the larger recommendation in each direction, limited by the
        // first view's maximum. Recommendations of 1800 and 1832 wide give 1832, and a swapchain
        // 3664 wide.
        eyeWidth = static_cast<int>(std::max(vc[0].recommendedImageRectWidth, vc[1].recommendedImageRectWidth));
        eyeHeight = static_cast<int>(std::max(vc[0].recommendedImageRectHeight, vc[1].recommendedImageRectHeight));
        // Within what the runtime takes per eye.
        if (vc[0].maxImageRectWidth > 0) eyeWidth = std::min(eyeWidth, static_cast<int>(vc[0].maxImageRectWidth));
        if (vc[0].maxImageRectHeight > 0) eyeHeight = std::min(eyeHeight, static_cast<int>(vc[0].maxImageRectHeight));
        if (eyeWidth <= 0 || eyeHeight <= 0) return makeError("headset", "the runtime recommends no eye size");

        uint32_t fc = 0;
        xrEnumerateSwapchainFormats(session, 0, &fc, nullptr);
        std::vector<int64_t> formats(fc);
        xrEnumerateSwapchainFormats(session, fc, &fc, formats.data());
        int64_t format = 0;
        // The order here is the preference: sRGB is taken when offered, whatever place it has in
        // the runtime's list.
        for (int64_t want : {kGlSrgb8Alpha8, kGlRgba8})
            if (std::find(formats.begin(), formats.end(), want) != formats.end()) {
                format = want;
                break;
            }
        if (!format) return makeError("headset", "the runtime offers neither an sRGB nor an RGBA8 swapchain");

        // One image holds both eyes side by side: the renderer draws them in one pass.
        XrSwapchainCreateInfo sc{XR_TYPE_SWAPCHAIN_CREATE_INFO};
        sc.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
        sc.format = format;
        sc.sampleCount = 1;
        sc.width = static_cast<uint32_t>(eyeWidth * 2);
        sc.height = static_cast<uint32_t>(eyeHeight);
        sc.faceCount = 1;
        sc.arraySize = 1;
        sc.mipCount = 1;
        XrResult r = xrCreateSwapchain(session, &sc, &swapchain);
        if (XR_FAILED(r)) return makeError("headset", fmt::format("cannot make the swapchain ({})", name(r)));
        uint32_t ic = 0;
        xrEnumerateSwapchainImages(swapchain, 0, &ic, nullptr);
        images.assign(ic, {XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR});
        xrEnumerateSwapchainImages(swapchain, ic, &ic, reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data()));
        std::vector<unsigned> tex;
        for (auto& im : images) tex.push_back(im.image);
        // Wraps the runtime's textures in the order of the images, so the index from
        // xrAcquireSwapchainImage picks the matching target.
        if (auto t = targets.create(tex, eyeWidth * 2, eyeHeight); !t) return t;
        Log::info(fmt::format("headset: {} x {} per eye, {} swapchain images, {}", eyeWidth, eyeHeight, ic,
                              format == kGlSrgb8Alpha8 ? "sRGB" : "RGBA8"));
        return {};
    }

    // Takes down whatever createSession made, including a half-built session. The GL context is
    // made current for releasing the targets, the renderer lets go of its image first, and the
    // swapchain and spaces go before the session that owns them. The lifecycle is not told;
    // callers keep it in step.
    void destroySession() {
        if (gl) gl->makeCurrent();
        if (render) render->clearEyeFrame();
        targets.release();
        images.clear();
        if (swapchain != XR_NULL_HANDLE) xrDestroySwapchain(swapchain);
        for (auto& s : aimSpaces)
            if (s != XR_NULL_HANDLE) xrDestroySpace(s);
        aimSpaces = {};
        if (appSpace != XR_NULL_HANDLE) xrDestroySpace(appSpace);
        if (viewSpace != XR_NULL_HANDLE) xrDestroySpace(viewSpace);
        if (session != XR_NULL_HANDLE) xrDestroySession(session);
        swapchain = XR_NULL_HANDLE;
        appSpace = viewSpace = XR_NULL_HANDLE;
        session = XR_NULL_HANDLE;
        // A frame begun in this session cannot be ended in the next.
        frameBegun = imageAcquired = layerReady = false;
        handProfiles = {};
        mapper.reset();
    }

    // The program is stopping (its engine is gone): a running session is ended the way
    // the runtime expects, by asking it to exit and ending at Stopping, with empty
    // frames meanwhile; a runtime that takes longer than a moment is not waited for.
    void closeSession() {
        // With engine null, apply skips the quit call, and with render null the frames below go
        // out without a layer.
        engine = nullptr;
        render = nullptr;
        if (session == XR_NULL_HANDLE || !life.running()) return;
        endFrameIfBegun();
        // Does nothing when a quit was already asked for; the loop then just waits for the
        // Stopping that follows.
        apply(life.requestQuit(steadyNow()));
        // tick does not run in this loop, so its grace period does not apply and this limit ends
        // the wait.
        double until = steadyNow() + 2.0;
        while (session != XR_NULL_HANDLE && life.running() && steadyNow() < until) {
            XrFrameWaitInfo wi{XR_TYPE_FRAME_WAIT_INFO};
            XrFrameState fs{XR_TYPE_FRAME_STATE};
            XrFrameBeginInfo bi{XR_TYPE_FRAME_BEGIN_INFO};
            if (XR_SUCCEEDED(xrWaitFrame(session, &wi, &fs)) && XR_SUCCEEDED(xrBeginFrame(session, &bi))) {
                frameBegun = true;
                predicted = fs.predictedDisplayTime;
                endFrameIfBegun();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            pollEvents();
        }
    }

    // Runs from ~Impl, after both a full run and a failed start. Children are destroyed before
    // their parents, and the GL context goes last because destroySession makes it current.
    void shutdown() {
        closeSession();
        if (session != XR_NULL_HANDLE) destroySession();
        if (actionSet != XR_NULL_HANDLE) xrDestroyActionSet(actionSet);
        actionSet = XR_NULL_HANDLE;
        if (instance != XR_NULL_HANDLE) xrDestroyInstance(instance);
        instance = XR_NULL_HANDLE;
        Headset::setRecenterHandler({});
        Headset::setQuitDialogHandler({});
        gl.reset();
    }

    // ---- lifecycle -----------------------------------------------------------------
    void apply(const LifecycleActions& a) {
        // The lifecycle counts the session as running before xrBeginSession is called. A begin
        // that fails is therefore answered with a quit request, and tick stops the program after
        // the grace period if the runtime reports nothing more.
        if (a.beginSession) {
            XrSessionBeginInfo bi{XR_TYPE_SESSION_BEGIN_INFO};
            bi.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
            if (!check(xrBeginSession(session, &bi), "xrBeginSession")) apply(life.requestQuit(steadyNow()));
        }
        if (a.requestExit) check(xrRequestExitSession(session), "xrRequestExitSession");
        if (a.endSession && session != XR_NULL_HANDLE) {
            endFrameIfBegun();
            check(xrEndSession(session), "xrEndSession");
        }
        if (a.destroySession) destroySession();
        if (a.createSession) {
            gl->makeCurrent();
            if (auto f = findSystem(); !f) {
                life.sessionCreateFailed(steadyNow());
            } else if (auto s = createSession(); !s) {
                // Clears the handles made before the failure, so the next attempt starts from
                // null.
                destroySession();
                life.sessionCreateFailed(steadyNow());
            } else {
                Log::info("headset: new session");
            }
        }
        // engine is null while start is still building and while closeSession winds down, so
        // neither of them asks the engine to quit.
        if (a.quit && engine) {
            Log::info("headset: session ended");
            // Losing the runtime under the program is a failure, not a quit.
            engine->requestQuit(runtimeLost ? 1 : 0);
        }
    }

    // Drains the queue. Handling an event can destroy the session or finish the lifecycle, so code
    // after this call must look at session and life again.
    void pollEvents() {
        XrEventDataBuffer ev{XR_TYPE_EVENT_DATA_BUFFER};
        XrResult polled = XR_EVENT_UNAVAILABLE;
        while (instance != XR_NULL_HANDLE && (polled = xrPollEvent(instance, &ev)) == XR_SUCCESS) {
            switch (ev.type) {
            case XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED: {
                auto& e = reinterpret_cast<XrEventDataSessionStateChanged&>(ev);
                // A late event for a session already destroyed must not move the new one's state.
                if (e.session != session) break;
                SessionPhase p = static_cast<SessionPhase>(e.state);
                Log::info(fmt::format("headset: session {}", sessionPhaseName(p)));
                if (p == SessionPhase::LossPending) Log::warning("headset: the runtime lost the session; trying again");
                apply(life.onStateChanged(p, steadyNow()));
                break;
            }
            case XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING:
                Log::warning("headset: the runtime is going away; stopping");
                runtimeLost = true;
                apply(life.onInstanceLossPending());
                break;
            case XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED: refreshProfiles(); break;
            case XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING:
                // The runtime moved the origin (its own recenter): no speed from the jump.
                mapper.reset();
                break;
            case XR_TYPE_EVENT_DATA_EVENTS_LOST: Log::warning("headset: the runtime dropped events"); break;
            default: break;
            }
            // xrPollEvent wants the type set on entry, and the last event overwrote it.
            ev = {XR_TYPE_EVENT_DATA_BUFFER};
        }
        if (polled == XR_ERROR_INSTANCE_LOST || polled == XR_ERROR_SESSION_LOST) onLost(polled);
    }

    // Stores the profile path for each hand and logs it when it changed. An empty path means no
    // controller, and readHand passes the stored path on to the mapper.
    void refreshProfiles() {
        if (session == XR_NULL_HANDLE) return;
        for (int hand = 0; hand < 2; ++hand) {
            XrInteractionProfileState st{XR_TYPE_INTERACTION_PROFILE_STATE};
            std::string p;
            if (XR_SUCCEEDED(xrGetCurrentInteractionProfile(session, handPaths[static_cast<size_t>(hand)], &st)))
                p = pathString(st.interactionProfile);
            if (p != handProfiles[static_cast<size_t>(hand)]) {
                Log::info(fmt::format("headset: {} hand: {}", hand == 0 ? "left" : "right", p.empty() ? "no controller" : p));
                handProfiles[static_cast<size_t>(hand)] = p;
            }
        }
    }

    // ---- frames --------------------------------------------------------------------
    double nextFrame() {
        // Events and the lifecycle's timers come first, so the rest of the step works with the
        // state they leave, such as a session that has just ended.
        pollEvents();
        apply(life.tick(steadyNow()));
        if (AudioSubsystem* a = engine ? engine->subsystem<AudioSubsystem>() : nullptr) {
            bool pause = life.audioPaused();
            if (pause != a->engine().outputPaused()) {
                a->engine().setOutputPaused(pause);
                Log::info(pause ? "headset: sound paused (the app is not in focus)" : "headset: sound on");
            }
        }
        if (life.running() && session != XR_NULL_HANDLE) {
            XrFrameWaitInfo wi{XR_TYPE_FRAME_WAIT_INFO};
            XrFrameState fs{XR_TYPE_FRAME_STATE};
            // Blocks until the runtime wants the next frame, which paces the loop while the
            // session runs.
            XrResult r = xrWaitFrame(session, &wi, &fs);
            if (XR_SUCCEEDED(r)) {
                XrFrameBeginInfo bi{XR_TYPE_FRAME_BEGIN_INFO};
                r = xrBeginFrame(session, &bi);
                if (XR_SUCCEEDED(r)) {
                    // From here the frame must be ended, even if nothing is drawn; the submit
                    // stage calls endFrameIfBegun for that.
                    frameBegun = true;
                    predicted = fs.predictedDisplayTime;
                    period = fs.predictedDisplayPeriod;
                    if (fs.shouldRender && life.visible()) prepareEyes();
                    // Times are nanoseconds. Two display times 11,111,111 ns apart give a step of
                    // about 0.0111 s; with no previous frame the runtime's period stands in.
                    double dt = lastPredicted > 0 ? static_cast<double>(predicted - lastPredicted) * 1e-9
                                                  : static_cast<double>(period) * 1e-9;
                    lastPredicted = predicted;
                    lastIdle = -1;
                    return std::clamp(dt, 1e-4, 0.25);
                }
            }
            if (XR_FAILED(r)) check(r, "waiting for the headset's frame");
        }
        // No frames to wait for (the session is idle, stopping, or being made again):
        // keep the scene going at a modest pace.
        double now = steadyNow();
        // Idle steps are spaced 1/30 s apart. With the last one at 10.000 and now at 10.010 this
        // sleeps about 23 ms, and dt comes out near 0.033.
        if (lastIdle >= 0) {
            double due = lastIdle + 1.0 / 30.0;
            if (due > now) std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
        }
        double t = steadyNow();
        double dt = lastIdle >= 0 ? t - lastIdle : 1.0 / 30.0;
        lastIdle = t;
        // The next real frame then starts from the display period instead of counting the idle
        // time.
        lastPredicted = 0;
        return std::clamp(dt, 1e-4, 0.25);
    }

    // Gives the renderer this frame's image and the eyes' poses relative to the head. driveCamera
    // applies the head pose to the main camera, so the eyes must carry just their offset from it.
    // An early return leaves layerReady false, and the frame is submitted without a layer.
    void prepareEyes() {
        XrViewLocateInfo li{XR_TYPE_VIEW_LOCATE_INFO};
        li.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        li.displayTime = predicted;
        li.space = appSpace;
        XrViewState vs{XR_TYPE_VIEW_STATE};
        uint32_t n = 0;
        for (auto& v : views) v = {XR_TYPE_VIEW};
        if (XR_FAILED(xrLocateViews(session, &li, &vs, 2, &n, views.data())) || n != 2) return;
        if (!(vs.viewStateFlags & XR_VIEW_STATE_ORIENTATION_VALID_BIT)) return;
        XrSpaceLocation head{XR_TYPE_SPACE_LOCATION};
        if (XR_FAILED(xrLocateSpace(viewSpace, appSpace, predicted, &head))) return;
        Quat hq = toEngine(head.pose.orientation);
        Vec3 hp = toEngine(head.pose.position);
        Quat hinv = math::inverse(math::normalize(hq));
        std::array<EyeView, 2> eyes{};
        for (size_t i = 0; i < 2; ++i) {
            // A head at (0, 1.6, 0) looking straight ahead and an eye at (0.03, 1.6, 0) give an
            // offset of (0.03, 0, 0).
            eyes[i].position = hinv * (toEngine(views[i].pose.position) - hp);
            eyes[i].rotation = math::normalize(hinv * toEngine(views[i].pose.orientation));
            // Tangents keep the sign of the angle: left and down are negative in an ordinary field
            // of view, so -45 degrees gives -1.
            eyes[i].tanLeft = std::tan(views[i].fov.angleLeft);
            eyes[i].tanRight = std::tan(views[i].fov.angleRight);
            eyes[i].tanUp = std::tan(views[i].fov.angleUp);
            eyes[i].tanDown = std::tan(views[i].fov.angleDown);
        }
        XrSwapchainImageAcquireInfo ai{XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO};
        uint32_t index = 0;
        if (!check(xrAcquireSwapchainImage(swapchain, &ai, &index), "xrAcquireSwapchainImage")) return;
        imageAcquired = true;
        XrSwapchainImageWaitInfo wi{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
        // Waits without a limit until the compositor has finished reading the image; drawing
        // before that is not allowed.
        wi.timeout = XR_INFINITE_DURATION;
        if (!check(xrWaitSwapchainImage(swapchain, &wi), "xrWaitSwapchainImage")) return;
        gl->makeCurrent();
        render->setEyeFrame(targets.target(index), eyes);
        layerReady = true;
    }

    // Ends the open frame; without one it does nothing, so the submit stage, apply and
    // closeSession can call it without checking first.
    void endFrameIfBegun() {
        if (!frameBegun) return;
        if (render) render->clearEyeFrame();
        // The image has to be released before xrEndFrame when a layer refers to it.
        if (imageAcquired) {
            XrSwapchainImageReleaseInfo ri{XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO};
            check(xrReleaseSwapchainImage(swapchain, &ri), "xrReleaseSwapchainImage");
        }
        // A layer only for a frame the renderer really drew.
        bool drawn = layerReady && render && render->renderedThisFrame();
        std::array<XrCompositionLayerProjectionView, 2> pv{};
        XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
        const XrCompositionLayerBaseHeader* layers[1] = {reinterpret_cast<XrCompositionLayerBaseHeader*>(&layer)};
        if (drawn) {
            for (size_t i = 0; i < 2; ++i) {
                pv[i] = {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW};
                // Submits the pose and field of view the eyes were drawn with, because the
                // compositor uses them to correct for head movement since then.
                pv[i].pose = views[i].pose;
                pv[i].fov = views[i].fov;
                pv[i].subImage.swapchain = swapchain;
                // The eyes lie side by side: the left one starts at x 0, the right one at
                // eyeWidth.
                pv[i].subImage.imageRect = {{static_cast<int32_t>(i) * eyeWidth, 0}, {eyeWidth, eyeHeight}};
                pv[i].subImage.imageArrayIndex = 0;
            }
            layer.space = appSpace;
            layer.viewCount = 2;
            layer.views = pv.data();
        }
        XrFrameEndInfo ei{XR_TYPE_FRAME_END_INFO};
        ei.displayTime = predicted;
        ei.environmentBlendMode = blendMode;
        // A frame without layers still has to be ended; it just shows nothing from the app.
        ei.layerCount = drawn ? 1 : 0;
        ei.layers = layers;
        if (check(xrEndFrame(session, &ei), "xrEndFrame") && drawn) {
            double t = steadyNow();
            if (firstSubmit < 0) firstSubmit = t;
            lastSubmit = t;
            ++submitted;
        }
        // Cleared even when xrEndFrame failed, so the same frame is not ended twice.
        frameBegun = imageAcquired = layerReady = false;
    }

    // ---- input ---------------------------------------------------------------------
    void pollInput() {
        Input::beginPoll();
        HeadsetState& hs = Headset::state();
        hs.present = session != XR_NULL_HANDLE;
        // Collects one frame of raw state for the mapper. With no running session, or before the
        // first frame, the hands and head stay at their defaults and the mapper still runs.
        ControllerFrame f;
        f.focused = life.focused();
        f.time = static_cast<double>(predicted) * 1e-9;
        if (life.running() && session != XR_NULL_HANDLE && predicted > 0) {
            // The runtime delivers input just to a focused session, so syncing is skipped
            // otherwise. The sync has to come before readHand, which reads the snapshot it takes.
            if (f.focused) {
                XrActiveActionSet active{actionSet, XR_NULL_PATH};
                XrActionsSyncInfo si{XR_TYPE_ACTIONS_SYNC_INFO};
                si.countActiveActionSets = 1;
                si.activeActionSets = &active;
                xrSyncActions(session, &si);
                if (handProfiles[0].empty() && handProfiles[1].empty()) refreshProfiles();
            }
            for (size_t hand = 0; hand < 2; ++hand) readHand(hand, f.hands[hand]);
            XrSpaceLocation head{XR_TYPE_SPACE_LOCATION};
            if (XR_SUCCEEDED(xrLocateSpace(viewSpace, appSpace, predicted, &head)) &&
                (head.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT)) {
                f.headValid = true;
                f.headOrientation = toEngine(head.pose.orientation);
                // Rotation can be tracked without position; the head then counts as being at the
                // origin.
                f.headPosition = (head.locationFlags & XR_SPACE_LOCATION_POSITION_VALID_BIT) ? toEngine(head.pose.position)
                                                                                               : Vec3{};
            }
        }
        mapper.update(f, hs);
        Headset::sanitize();
        reportChanges(hs);
        driveCamera(hs);
        driveDialog();
    }

    HeadsetState reported;
    int reportedHand = -1;
    // Raises an event for each difference from the last reported state. When events are not wanted
    // it returns before updating reported, so the first call that is wanted raises the differences
    // gathered since then.
    void reportChanges(const HeadsetState& hs) {
        auto& ev = XrHeadset::OnControllerInput;
        if (!ev.wanted()) return;
        if (mapper.activeHand() != reportedHand) {
            reportedHand = mapper.activeHand();
            ev.raise("controller", reportedHand >= 0, Vec2{static_cast<float>(reportedHand), 0});
        }
        if (hs.touching != reported.touching) ev.raise("touch", hs.touching, hs.touchPosition);
        const struct {
            const char* what;
            uint32_t bit;
        } buttons[] = {{"click", HeadsetButton::PrimaryTouchpad},
                       {"trigger", HeadsetButton::PrimaryIndexTrigger},
                       {"back", HeadsetButton::Back}};
        for (const auto& b : buttons)
            if ((hs.buttons & b.bit) != (reported.buttons & b.bit))
                ev.raise(b.what, (hs.buttons & b.bit) != 0, hs.touchPosition);
        reported = hs;
    }

    // Reads one hand for the current frame. A failed read leaves its field at the value h came
    // with, and an inactive aim returns before the locate call, so the pose and its valid flags
    // stay untouched.
    void readHand(size_t hand, HandInput& h) {
        h.profile = handProfiles[hand];
        XrPath sub = handPaths[hand];
        auto readBool = [&](ControllerAction a, BoolInput& out) {
            XrActionStateGetInfo gi{XR_TYPE_ACTION_STATE_GET_INFO};
            gi.action = actions[static_cast<size_t>(a)];
            gi.subactionPath = sub;
            XrActionStateBoolean s{XR_TYPE_ACTION_STATE_BOOLEAN};
            if (XR_SUCCEEDED(xrGetActionStateBoolean(session, &gi, &s))) out = {s.isActive == XR_TRUE, s.currentState == XR_TRUE};
        };
        readBool(ControllerAction::TouchpadTouch, h.touch);
        readBool(ControllerAction::TouchpadClick, h.click);
        readBool(ControllerAction::Back, h.back);
        {
            XrActionStateGetInfo gi{XR_TYPE_ACTION_STATE_GET_INFO};
            gi.action = actions[static_cast<size_t>(ControllerAction::Trigger)];
            gi.subactionPath = sub;
            XrActionStateFloat s{XR_TYPE_ACTION_STATE_FLOAT};
            if (XR_SUCCEEDED(xrGetActionStateFloat(session, &gi, &s))) h.trigger = {s.isActive == XR_TRUE, s.currentState};
            gi.action = actions[static_cast<size_t>(ControllerAction::TouchpadPosition)];
            XrActionStateVector2f v{XR_TYPE_ACTION_STATE_VECTOR2F};
            if (XR_SUCCEEDED(xrGetActionStateVector2f(session, &gi, &v)))
                h.pad = {v.isActive == XR_TRUE, {v.currentState.x, v.currentState.y}};
            gi.action = actions[static_cast<size_t>(ControllerAction::AimPose)];
            XrActionStatePose p{XR_TYPE_ACTION_STATE_POSE};
            if (XR_SUCCEEDED(xrGetActionStatePose(session, &gi, &p))) h.aim.active = p.isActive == XR_TRUE;
        }
        if (!h.aim.active) return;
        XrSpaceVelocity vel{XR_TYPE_SPACE_VELOCITY};
        XrSpaceLocation loc{XR_TYPE_SPACE_LOCATION};
        // Chained, so a single locate call fills both pose and velocity for the same moment.
        loc.next = &vel;
        if (XR_FAILED(xrLocateSpace(aimSpaces[hand], appSpace, predicted, &loc))) return;
        h.aim.orientationValid = (loc.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT) != 0;
        h.aim.positionValid = (loc.locationFlags & XR_SPACE_LOCATION_POSITION_VALID_BIT) != 0;
        h.aim.orientation = toEngine(loc.pose.orientation);
        h.aim.position = toEngine(loc.pose.position);
        h.aim.angularVelocityValid = (vel.velocityFlags & XR_SPACE_VELOCITY_ANGULAR_VALID_BIT) != 0;
        h.aim.angularVelocity = xrconv::angularVelocity(vel.angularVelocity.x, vel.angularVelocity.y, vel.angularVelocity.z);
        h.aim.linearVelocityValid = (vel.velocityFlags & XR_SPACE_VELOCITY_LINEAR_VALID_BIT) != 0;
        h.aim.linearVelocity = toEngine(vel.linearVelocity);
    }

    // The head pose moves the main camera away from where the scene put it.
    void driveCamera(const HeadsetState& hs) {
        Camera* cam = Camera::main();
        if (!cam) return;
        // A new main camera gets its own base pose, taken before the head moves it. Later changes
        // the scene makes to this camera's local pose are overwritten below, since the base is not
        // read again.
        if (cam != camera.get()) {
            camera = Ref<Camera>(cam);
            cameraBasePos = cam->transform().localPosition();
            cameraBaseRot = cam->transform().localRotation();
        }
        cam->transform().setLocalRotation(math::normalize(cameraBaseRot * hs.headOrientation));
        // Set from the base each time, not added to the last pose, so nothing builds up. An
        // unrotated base at (0, 1, 0) and a head at (0, 0.5, 0.2) give (0, 1.5, 0.2).
        cam->transform().setLocalPosition(cameraBasePos + cameraBaseRot * hs.headPosition);
    }

    // Makes the head's current place and heading the new origin. It needs a display time to locate
    // the head, so before the first frame it does nothing.
    void recenter() {
        if (session == XR_NULL_HANDLE || predicted == 0) return;
        XrSpaceLocation head{XR_TYPE_SPACE_LOCATION};
        if (XR_FAILED(xrLocateSpace(viewSpace, appSpace, predicted, &head)) ||
            !(head.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT))
            return;
        // Worked out in the engine's axes and converted back for the runtime. From an identity
        // offset, a head at (1, 1.6, 0) turned 30 degrees sideways gives an origin at that point,
        // turned by the same 30 degrees.
        xrconv::Origin o = xrconv::recenteredOrigin(toEngine(appSpaceOffset.position), toEngine(appSpaceOffset.orientation),
                                                    toEngine(head.pose.position), toEngine(head.pose.orientation));
        XrPosef next = toRuntime(o.position, o.rotation);
        XrPosef prev = appSpaceOffset;
        // The offset is set first because createAppSpace reads it, and is put back if that fails.
        // On success the mapper is reset, as the jump would otherwise look like a fast movement.
        appSpaceOffset = next;
        if (!createAppSpace()) appSpaceOffset = prev;
        else mapper.reset();
    }

    // ---- the quit dialog -------------------------------------------------------------
    void showQuitDialog() {
        if (dialog && dialog->isOpen()) return;
        Scene* s = engine ? engine->scene() : nullptr;
        if (!s) return;
        Log::info("headset: quit dialog (trigger quits, Back stays)");
        dialog = Ref<ModalDialog>(ModalDialog::open(
            *s, "Quit beatscape?", "Trigger: quit      Back: stay", "Quit", "Stay",
            [this] { apply(life.requestQuit(steadyNow())); }, {}));
        // Whatever is held now (the Back that asked for the dialog) must be let go first.
        dialogBackWasDown = true;
        dialogTriggerWasDown = true;
    }

    // Acts on the change from up to down. Back held when the dialog opened counts as held before
    // and is ignored; after a release and a new press it cancels. The trigger wins when both go
    // down in the same poll.
    void driveDialog() {
        ModalDialog* d = dialog.get();
        if (!d || !d->isOpen()) return;
        bool back = Headset::back(), trig = Headset::trigger();
        bool backPressed = back && !dialogBackWasDown, trigPressed = trig && !dialogTriggerWasDown;
        dialogBackWasDown = back;
        dialogTriggerWasDown = trig;
        if (trigPressed) d->confirm();
        else if (backPressed) d->cancel();
    }
};

// Builds things in the order they depend on each other: instance, system, actions, GL context,
// session, then the renderer. On an early return m is destroyed, and its destructor takes down
// what was made so far.
Result<std::unique_ptr<XrHeadset>> XrHeadset::start(Engine& engine, Options options) {
    // The loader writes its own errors to stderr (several lines when no runtime is
    // installed); the error returned here says it in one. XR_LOADER_DEBUG set by the
    // user still wins.
    setenv("XR_LOADER_DEBUG", "none", 0);
    auto m = std::make_unique<Impl>();
    m->options = std::move(options);
    if (auto r = m->createInstance(); !r) return r.error();
    if (auto r = m->findSystem(); !r) return r.error();
    if (auto r = m->createActions(); !r) return r.error();
    auto ctx = EglContext::create();
    if (!ctx) return makeError("headset", "no EGL context: " + ctx.error().message());
    m->gl = std::move(*ctx);
    if (auto r = m->createSession(); !r) return r.error();

    // The renderer draws with the session's context; the context outlives it (the
    // headset owns both the context and the session that shares it).
    RenderSubsystem::Options ro;
    ro.eyeFramesOnly = true;
    auto render = std::make_unique<RenderSubsystem>(m->gl.get(), ro);
    if (auto r = render->init(); !r) return makeError("headset", "renderer: " + r.error().message());
    m->render = render.get();
    // Set this late so that a loss during the steps above ends in a returned error and not in a
    // quit call.
    m->engine = &engine;
    engine.addSubsystem(std::move(render));

    std::unique_ptr<XrHeadset> h(new XrHeadset(std::move(m)));
    // The Impl stays at this address for the life of the headset, wherever the unique_ptr moves.
    // The handlers and stages keep this pointer, so the headset must outlive the engine's calls
    // into them.
    Impl* impl = h->m.get();
    Headset::setSupportedDevices({kHeadsetDeviceName});
    Headset::state().present = true;
    Headset::setRecenterHandler([impl] { impl->recenter(); });
    Headset::setQuitDialogHandler([impl] { impl->showQuitDialog(); });

    // Input first in the frame; the submit stage after the renderer and the UI.
    struct InputStage final : Subsystem {
        Impl* x;
        explicit InputStage(Impl* i) : x(i) {}
        const char* name() const override { return "headset input"; }
        int order() const override { return -10; }
        void pollInput() override { x->pollInput(); }
    };
    struct SubmitStage final : Subsystem {
        Impl* x;
        explicit SubmitStage(Impl* i) : x(i) {}
        const char* name() const override { return "headset submit"; }
        int order() const override { return 1000; }
        void present() override { x->endFrameIfBegun(); }
        // The dialog was opened in the scene that now ends, so the reference is dropped with it.
        void onSceneEnd(Scene&) override { x->dialog = nullptr; }
    };
    engine.addSubsystem(std::make_unique<InputStage>(impl));
    engine.addSubsystem(std::make_unique<SubmitStage>(impl));
    return h;
}

XrHeadset::XrHeadset(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it;
// deleting it runs shutdown.
XrHeadset::~XrHeadset() = default;

// The rate counts the gaps between frames, one fewer than the frames: 181 frames over 2.0 s give
// 90.0 per second. Fewer than two frames give 0.0.
std::string XrHeadset::summary() const {
    double s = submitSeconds();
    return fmt::format("headset: {} frames submitted in {:.1f} s ({:.1f} per second)", m->submitted, s,
                       s > 0 && m->submitted > 1 ? static_cast<double>(m->submitted - 1) / s : 0.0);
}

double XrHeadset::nextFrame() { return m->nextFrame(); }

double XrHeadset::wallClockUtc() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

uint64_t XrHeadset::framesSubmitted() const { return m->submitted; }
// Time from the first to the last drawn frame, so a single frame gives 0.
double XrHeadset::submitSeconds() const { return m->firstSubmit < 0 ? 0 : m->lastSubmit - m->firstSubmit; }
