#include "host/audio/AudioDevice.h"

#include <map>
#include <mutex>

namespace {
struct Backend {
    AudioDevices::Factory make;
    AudioDevices::Lister list;
};
std::mutex& mutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, Backend>& table() {
    static std::map<std::string, Backend> t;
    return t;
}
} // namespace

void AudioDevices::registerBackend(const std::string& backend, Factory make, Lister list) {
    std::lock_guard lock(mutex());
    table()[backend] = Backend{std::move(make), std::move(list)};
}

std::unique_ptr<AudioDevice> AudioDevices::create(const std::string& backend, const std::string& deviceName) {
    Factory f;
    {
        std::lock_guard lock(mutex());
        auto it = table().find(backend);
        if (it == table().end()) return nullptr;
        f = it->second.make;
    }
    return f ? f(deviceName) : nullptr;
}

std::vector<std::string> AudioDevices::listDevices(const std::string& backend) {
    Lister l;
    {
        std::lock_guard lock(mutex());
        auto it = table().find(backend);
        if (it == table().end()) return {};
        l = it->second.list;
    }
    return l ? l() : std::vector<std::string>{};
}

std::vector<std::string> AudioDevices::backends() {
    std::lock_guard lock(mutex());
    std::vector<std::string> out;
    for (auto& [k, v] : table()) out.push_back(k);
    return out;
}
