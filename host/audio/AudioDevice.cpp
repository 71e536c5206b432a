/*
 * Passes the output device calls on to one shared registry, where each backend has a name, a maker
 * and a lister.
 */
#include "host/audio/AudioDevice.h"

#include "host/audio/BackendRegistry.h"

namespace {
// Built on first use, so static initialisers in other source files can register backends in
// whatever order they run.
BackendRegistry<AudioDevice>& outputBackends() {
    static BackendRegistry<AudioDevice> r;
    return r;
}
} // namespace

void AudioDevices::registerBackend(const std::string& backend, Factory make, Lister list) {
    outputBackends().add(backend, std::move(make), std::move(list));
}

std::unique_ptr<AudioDevice> AudioDevices::create(const std::string& backend, const std::string& deviceName) {
    return outputBackends().create(backend, deviceName);
}

std::vector<std::string> AudioDevices::listDevices(const std::string& backend) { return outputBackends().list(backend); }

std::vector<std::string> AudioDevices::backends() { return outputBackends().names(); }
