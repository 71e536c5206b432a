// The desktop sound output on SDL2's audio device: the mixer runs on SDL's callback
// thread, with a buffer of at most the requested size (a sound server left to its
// default may buffer far more, which the taps would then lag by).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/audio/AudioDevice.h"

// `deviceName` "" picks the system default output.
std::unique_ptr<AudioDevice> makeSdlAudioDevice(const std::string& deviceName = "");
// Output device names SDL can open (for --list-audio-devices).
std::vector<std::string> listSdlAudioDevices();
// Makes the backend available as AudioDevices::create("sdl", name).
void registerSdlAudioBackend();
// The sound library under SDL on Linux prints its own complaints on stderr (no sound
// card, an unknown device); from this call on they go to the log as info lines (the
// trace, and the terminal with -v) instead. Call before SDL's audio starts; once is
// enough, more calls do nothing.
void routeSystemAudioMessagesToLog();
