// Assets: files referenced from scene files by content path (clips, textures, meshes,
// text), loaded through a loader registered per type and shared while in use.
//
// Paths are resolved against the search paths in order (the content folder first, then
// the build's generated content folder). Loaders may run on a worker thread (background
// scene loads), so they must not touch scene objects. A loader that fails logs one error
// line naming the file and returns a usable fallback (an empty clip, a placeholder
// texture) or nullptr.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

class Assets {
public:
    using Loader = std::function<std::shared_ptr<void>(const std::string& resolvedPath,
                                                       const std::string& contentPath)>;
    static void registerLoader(std::type_index type, Loader loader);
    template <class T>
    static void registerLoader(std::function<std::shared_ptr<T>(const std::string& resolvedPath)> f) {
        registerLoader(typeid(T), [f](const std::string& p, const std::string&) -> std::shared_ptr<void> {
            return f(p);
        });
    }
    static bool hasLoader(std::type_index type);

    // Loads or returns the shared instance still in use. Thread-safe.
    static std::shared_ptr<void> load(std::type_index type, const std::string& path);
    template <class T> static std::shared_ptr<T> load(const std::string& path) {
        return std::static_pointer_cast<T>(load(typeid(T), path));
    }
    // Makes `asset` what `path` loads to while it is alive (assets made in code, such as
    // the live microphone clip, that scenes name by a content path).
    static void provide(std::type_index type, const std::string& path, const std::shared_ptr<void>& asset);
    template <class T> static void provide(const std::string& path, const std::shared_ptr<T>& asset) {
        provide(typeid(T), path, std::static_pointer_cast<void>(asset));
    }
    // The content path an asset was loaded from ("" if unknown).
    static std::string pathOf(const void* asset);
    // Tells the registry where an asset made in code should say it came from.
    static void remember(const void* asset, const std::string& path);

    // The file a content path names: the first search path where it exists, else the
    // path itself (absolute paths are used as they are).
    static std::string resolve(const std::string& path);
    static void setSearchPaths(std::vector<std::string> paths);
    static std::vector<std::string> searchPaths();
};

// The text of a file (recorded analysis data, ...); a compressed file (zstd) reads as its
// content.
struct TextAsset {
    std::string text;
    std::string path; // resolved file path
    bool ok = false;  // false when the file could not be read (text is empty)
};
