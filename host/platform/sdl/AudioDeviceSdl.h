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
