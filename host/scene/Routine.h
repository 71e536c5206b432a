// Stepwise routines as C++20 coroutines.
//
//   Routine LoadingScreen() {
//       step1();
//       while (!done) co_await nextFrame();
//       co_await seconds(0.5f);
//   }
//   startRoutine(LoadingScreen());   // runs up to the first co_await now
//
// A routine is owned by the component that started it (see Component::startRoutine);
// the scene resumes it at the frame phase it waits for.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

using RoutineId = uint64_t;

enum class RoutineWait : uint8_t { None, NextFrame, PhysicsStep, Seconds, EndOfFrame, Done };

class Routine {
public:
    struct promise_type {
        RoutineWait wait = RoutineWait::None;
        double wakeAt = 0;        // scene time, for Seconds
        float waitSeconds = 0;    // requested by the awaiter; turned into wakeAt
        std::exception_ptr error; // caught and logged by the scheduler
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            wait = RoutineWait::Done;
            return {};
        }
        void return_void() {}
        void unhandled_exception() {
            error = std::current_exception();
            wait = RoutineWait::Done;
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_h(h) {}
    Routine(Routine&& o) noexcept : m_h(std::exchange(o.m_h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (m_h) m_h.destroy();
            m_h = std::exchange(o.m_h, {});
        }
        return *this;
    }
    ~Routine() {
        if (m_h) m_h.destroy();
    }
    Handle release() { return std::exchange(m_h, {}); }
    explicit operator bool() const { return static_cast<bool>(m_h); }

private:
    Handle m_h;
};

namespace routine_detail {
struct WaitAwaiter {
    RoutineWait kind;
    float secs = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = kind;
        h.promise().waitSeconds = secs;
    }
    void await_resume() const noexcept {}
};
} // namespace routine_detail

// Resume at the next frame, after onFrame.
inline routine_detail::WaitAwaiter nextFrame() { return {RoutineWait::NextFrame}; }
// Resume after the next physics step.
inline routine_detail::WaitAwaiter nextPhysicsStep() { return {RoutineWait::PhysicsStep}; }
// Resume once `s` seconds of scene time have passed (checked each frame after onFrame).
inline routine_detail::WaitAwaiter seconds(float s) { return {RoutineWait::Seconds, s}; }
// Resume at the end of this frame, after rendering.
inline routine_detail::WaitAwaiter endOfFrame() { return {RoutineWait::EndOfFrame}; }
