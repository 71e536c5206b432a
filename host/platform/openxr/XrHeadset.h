// The headset through an OpenXR runtime: the instance and session on an EGL/OpenGL
// context, one swapchain with both eyes side by side, the controller actions, and the
// frame loop paced by the runtime.
//
//   auto xr = XrHeadset::start(engine);           // adds the renderer and its stages
//   if (!xr) { one line: xr.error().message(); fall back to the desktop }
//   engine.run(**xr, frames, seconds);            // the headset is the frame clock
//
// Per frame: the clock waits for the runtime (xrWaitFrame) and begins the frame; the
// input stage syncs the actions, writes the Headset state and puts the head pose into
// the main camera; the renderer draws both eyes into the acquired swapchain image; the
// submit stage releases it and ends the frame with a projection layer at the predicted
// display time. The session's states are handled by XrLifecycle; while the app is not
// focused the controller reads as released and the audio output is paused.
//
// The headset owns the GL context the renderer draws with: destroy the engine first,
// then the headset. Only this folder sees OpenXR (and the EGL binding's) headers.
#pragma once

#include <memory>
#include <string>

#include "host/Engine.h"
#include "host/core/Event.h"
#include "host/core/Result.h"
#include "host/math/Math.h"

class XrHeadset final : public FrameClock {
public:
    struct Options {
        std::string appName = "beatscape";
    };
    // Creates the instance, finds a headset, makes the GL context and the session, and
    // adds the renderer and the headset's input and submit stages to `engine`. An error
    // (no runtime, no headset, no usable graphics binding) leaves the engine untouched.
    static Result<std::unique_ptr<XrHeadset>> start(Engine& engine, Options options);
    static Result<std::unique_ptr<XrHeadset>> start(Engine& engine) { return start(engine, Options{}); }
    ~XrHeadset() override;

    // A change of the controller as the components see it, for the trace
    // (--trace-events OnControllerInput): what changed ("touch", "click", "trigger",
    // "back", "controller"), whether it is now on, and the touch position (for
    // "controller": x 0 left, 1 right, -1 none).
    static inline Event<std::string_view, bool, Vec2> OnControllerInput{"XrHeadset.OnControllerInput"};

    double nextFrame() override;
    double wallClockUtc() const override;
    bool isVirtual() const override { return false; }

    // Frames handed to the runtime so far, and over how many seconds.
    uint64_t framesSubmitted() const;
    double submitSeconds() const;
    // "headset: 1200 frames submitted in 20.0 s (60.0 per second)" for the log.
    std::string summary() const;

    struct Impl;

private:
    explicit XrHeadset(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};
