// The scripted input of headless runs (`--input FILE`): a JSON timeline of key,
// joystick, named-axis and headset-controller states, applied in the input poll of
// every frame. The format is documented in docs/input-script.md.
//
// Each entry holds from its time on; what an entry does not mention keeps its earlier
// value. Continuous values (orientation, position, angular velocity, acceleration,
// named axes, and the touch position during a touch) move linearly from one entry that
// gives them to the next, unless the later entry says "step": true.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/core/Result.h"
#include "host/input/Headset.h"
#include "host/input/Input.h"

class InputScript {
public:
    struct Entry {
        double t = 0;
        bool step = false;
        std::optional<std::vector<Key>> keys;
        std::optional<std::vector<std::pair<int, int>>> joyButtons; // (joystick 1.., button)
        std::vector<std::pair<std::string, std::optional<float>>> axes; // nullopt: remove
        std::optional<bool> present, touching, trigger, back, touchpadClick;
        std::optional<uint32_t> activeController;
        std::optional<Vec2> touchPosition;
        std::optional<Quat> orientation;
        std::optional<Vec3> angularVelocity, position, acceleration;
    };

    // `fps` turns "frame" entries into times (frame N starts at N / fps seconds).
    static Result<InputScript> parse(std::string_view text, const std::string& where, double fps = 60);
    static Result<InputScript> load(const std::string& path, double fps = 60);

    const std::vector<Entry>& entries() const { return m_entries; }
    // Writes the state at scene time `t` into Input and Headset (after beginPoll, before
    // Headset::sanitize, which the caller runs).
    void apply(double t) const;

private:
    std::vector<Entry> m_entries;
    mutable std::vector<std::string> m_axesSeen; // axes the script has set (to clear)
};

// The Subsystem that plays a script (or none: then keys stay up and the headset reads
// as absent) during the input poll. A script stands for a headset runtime, so while it
// plays the backend lists the headset among the supported devices, as the desktop and
// headset backends do: the input hub checks that list when it is created.
class ScriptedInput final : public Subsystem {
public:
    explicit ScriptedInput(InputScript script = {});
    ~ScriptedInput() override;
    const char* name() const override { return "ScriptedInput"; }
    void pollInput() override;
    const InputScript& script() const { return m_script; }

private:
    InputScript m_script;
};
