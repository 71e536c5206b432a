// Engine clocks, read by components. Set by the frame loop; main thread only.
#pragma once

#include <cmath>
#include <cstdint>

struct TimeState {
    float delta = 0;
    double preciseDelta = 0;
    float smoothDelta = 0;
    float fixedDelta = 0.02f;
    double now = 0;
    double unscaledNow = 0;
    double wallClockUtc = 0;
    double physicsNow = 0;
    float physicsAlpha = 0;
    uint64_t frameCount = 0;
    // Frames begun, the first included (0 before the first frame): what "wait for the
    // next frame" counts, so work started before the first frame resumes in it.
    uint64_t frameSerial = 0;
    bool inPhysicsStep = false;
    int targetFrameRate = -1;
    int syncInterval = 1;
    int maxSteps = 8;
};

class Time {
public:
    // The frame's time step; inside onPhysicsStep, the fixed step.
    static float delta() { return s.inPhysicsStep ? s.fixedDelta : s.delta; }
    // The frame's time step as the frame loop measured it, in double precision (not the
    // fixed step, even inside onPhysicsStep): for clocks that add up steps over a whole
    // song, where float steps drift by a frame's worth of rounding per minute.
    static double preciseDelta() { return s.preciseDelta; }
    // Running average of recent frame steps.
    static float smoothDelta() { return s.smoothDelta; }
    static float fixedDelta() { return s.fixedDelta; }
    static void setFixedDelta(float d);
    // Scene clock in seconds at the start of the current frame; only grows; the same
    // value for every read in one frame. Counts from program start, across scenes.
    static double now() { return s.now; }
    // Time since the program started, not reset by scene changes.
    static double unscaledNow() { return s.unscaledNow; }
    // Wall clock, UTC, seconds since the epoch (virtual in headless runs).
    static double wallClockUtc() { return s.wallClockUtc; }
    static uint64_t frameCount() { return s.frameCount; }
    static bool inPhysicsStep() { return s.inPhysicsStep; }
    // Physics time (advanced per fixed step); interpolation factor between steps.
    static double physicsNow() { return s.physicsNow; }
    static float physicsAlpha() { return s.physicsAlpha; }

    static int targetFrameRate() { return s.targetFrameRate; }
    static void setTargetFrameRate(int fps) { s.targetFrameRate = fps; }
    static int displaySyncInterval() { return s.syncInterval; }
    static void setDisplaySyncInterval(int n) { s.syncInterval = n; }
    static int maxPhysicsStepsPerFrame() { return s.maxSteps; }
    static void setMaxPhysicsStepsPerFrame(int n) { s.maxSteps = n < 1 ? 1 : n; }

    // The frame loop's access; components do not write here.
    static TimeState& state() { return s; }

private:
    static inline TimeState s;
};

// A zero, negative or non-finite step would stall or flood the physics loop: ignored.
inline void Time::setFixedDelta(float d) {
    if (std::isfinite(d) && d > 0) s.fixedDelta = d;
}
