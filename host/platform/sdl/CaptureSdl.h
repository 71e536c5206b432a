// The desktop's capture devices (microphones) through SDL2, as the "sdl" capture backend.
#pragma once

#include <string>
#include <vector>

void registerSdlCaptureBackend();
std::vector<std::string> listSdlCaptureDevices();
