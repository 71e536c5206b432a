// Named device backends ("sdl", a test backend): each registers a factory that opens a
// device by name and a lister of the devices it has. Thread-safe.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

template <class Device> class BackendRegistry {
public:
    using Factory = std::function<std::unique_ptr<Device>(const std::string& deviceName)>;
    using Lister = std::function<std::vector<std::string>()>;

    void add(const std::string& backend, Factory make, Lister list) {
        std::lock_guard l(m_mutex);
        m_table[backend] = Entry{std::move(make), std::move(list)};
    }
    // nullptr when the backend is not registered (or its factory finds no device).
    std::unique_ptr<Device> create(const std::string& backend, const std::string& deviceName) const {
        Factory f;
        {
            std::lock_guard l(m_mutex);
            auto it = m_table.find(backend);
            if (it == m_table.end()) return nullptr;
            f = it->second.make;
        }
        // Outside the lock: opening a device may take a while.
        return f ? f(deviceName) : nullptr;
    }
    std::vector<std::string> list(const std::string& backend) const {
        Lister f;
        {
            std::lock_guard l(m_mutex);
            auto it = m_table.find(backend);
            if (it == m_table.end()) return {};
            f = it->second.list;
        }
        return f ? f() : std::vector<std::string>{};
    }
    bool has(const std::string& backend) const {
        std::lock_guard l(m_mutex);
        return m_table.count(backend) != 0;
    }
    std::vector<std::string> names() const {
        std::lock_guard l(m_mutex);
        std::vector<std::string> out;
        for (auto& [k, v] : m_table) out.push_back(k);
        return out;
    }

private:
    struct Entry {
        Factory make;
        Lister list;
    };
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_table;
};
