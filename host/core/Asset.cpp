#include "host/core/Asset.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "host/core/Compress.h"
#include "host/core/Log.h"

namespace {
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::type_index, Assets::Loader> loaders;
    std::map<std::pair<std::type_index, std::string>, std::weak_ptr<void>> cache;
    std::unordered_map<const void*, std::string> paths;
    std::vector<std::string> search;
};
Registry& reg() {
    static Registry r;
    return r;
}

std::shared_ptr<TextAsset> loadText(const std::string& resolved) {
    auto t = std::make_shared<TextAsset>();
    t->path = resolved;
    std::ifstream in(resolved, std::ios::binary);
    if (!in) {
        Log::error("cannot read text asset \"" + resolved + "\"");
        return t;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    t->text = ss.str();
    // A compressed file (the song cache's recordings) reads as its content; one cut
    // short or damaged is an unreadable asset, not a text that fails to parse later.
    if (isCompressed(t->text)) {
        auto plain = decompress(t->text, "text asset \"" + resolved + "\"");
        t->text.clear();
        if (!plain) {
            Log::error(plain.error().message());
            return t;
        }
        t->text = std::move(*plain);
    }
    t->ok = true;
    return t;
}

// The core's own loader (text), added on first use rather than from a static
// initialiser, so it is there however the program was linked.
void addBuiltinLoaders() {
    static const bool added = [] {
        bool present;
        {
            std::lock_guard l(reg().mutex);
            present = reg().loaders.count(typeid(TextAsset)) != 0; // a program's own wins
        }
        if (!present) Assets::registerLoader<TextAsset>(loadText);
        return true;
    }();
    (void)added;
}
} // namespace

void Assets::registerLoader(std::type_index type, Loader loader) {
    std::lock_guard l(reg().mutex);
    reg().loaders[type] = std::move(loader);
}

bool Assets::hasLoader(std::type_index type) {
    addBuiltinLoaders();
    std::lock_guard l(reg().mutex);
    return reg().loaders.count(type) != 0;
}

std::shared_ptr<void> Assets::load(std::type_index type, const std::string& path) {
    addBuiltinLoaders();
    Loader loader;
    {
        std::lock_guard l(reg().mutex);
        auto it = reg().cache.find({type, path});
        if (it != reg().cache.end())
            if (auto sp = it->second.lock()) return sp;
        auto li = reg().loaders.find(type);
        if (li == reg().loaders.end()) {
            Log::error("no loader for the asset type of \"" + path + "\"");
            return nullptr;
        }
        loader = li->second;
    }
    // Load outside the lock so that several files load at once.
    std::shared_ptr<void> sp = loader(resolve(path), path);
    std::lock_guard l(reg().mutex);
    auto& slot = reg().cache[{type, path}];
    if (auto existing = slot.lock()) return existing; // another thread won the race
    if (sp) {
        slot = sp;
        reg().paths[sp.get()] = path;
        // Drop entries whose assets are gone, so the tables do not grow scene after scene.
        for (auto it = reg().cache.begin(); it != reg().cache.end();) {
            if (it->second.expired()) it = reg().cache.erase(it);
            else ++it;
        }
        if (reg().paths.size() > 4 * reg().cache.size() + 64) {
            std::unordered_map<const void*, std::string> live;
            for (auto& [k, w] : reg().cache)
                if (auto s = w.lock()) live[s.get()] = k.second;
            reg().paths = std::move(live);
        }
    }
    return sp;
}

void Assets::provide(std::type_index type, const std::string& path, const std::shared_ptr<void>& asset) {
    std::lock_guard l(reg().mutex);
    reg().cache[{type, path}] = asset;
    reg().paths[asset.get()] = path;
}

std::string Assets::pathOf(const void* asset) {
    std::lock_guard l(reg().mutex);
    auto it = reg().paths.find(asset);
    return it == reg().paths.end() ? std::string() : it->second;
}

void Assets::remember(const void* asset, const std::string& path) {
    std::lock_guard l(reg().mutex);
    reg().paths[asset] = path;
}

std::string Assets::resolve(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty() || fs::path(path).is_absolute()) return path;
    std::vector<std::string> search;
    {
        std::lock_guard l(reg().mutex);
        search = reg().search;
    }
    std::error_code ec;
    for (auto& dir : search) {
        fs::path p = fs::path(dir) / path;
        if (fs::exists(p, ec)) return p.string();
    }
    return path;
}

void Assets::setSearchPaths(std::vector<std::string> paths) {
    std::lock_guard l(reg().mutex);
    reg().search = std::move(paths);
}

std::vector<std::string> Assets::searchPaths() {
    std::lock_guard l(reg().mutex);
    return reg().search;
}
