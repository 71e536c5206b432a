// Scene files: reading a JSON scene into a Scene, and writing a Scene back out.
// The format is documented in docs/scene-format.md.
//
// Loading runs in three steps so that background loads can keep the slow parts off the
// main thread:
//   parse   (any thread)  text -> SceneSource (the JSON tree with byte offsets)
//   preload (any thread)  loads every asset the file names, kept alive in the source
//   build   (main thread) objects, components, fields, overrides, references
// `build` either returns a complete scene that has not been started (no hook has run)
// or an error; a scene is never handed out half-built.
//
// Errors are one line: "file:line:column: object "Rig/Camera", component Camera,
// field "fov": expected a number, found a string".
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/core/Json.h"
#include "host/core/Result.h"
#include "host/scene/Scene.h"

// A value put into a field after the file's own values and before any onCreate: the
// player's --songs and --mic use these to point experience scenes at other sources.
struct SceneOverride {
    std::string objectPath; // from the scene roots; "$templates/Orb" names a template;
                            // "*": every live object that has the component
    std::string component;  // registered type name (the first such component counts)
    std::string field;      // field name or alias
    json::Value value;      // as a scene file would give it
    int sceneIndex = -1;    // only the scene with this list index; -1: every scene
    bool optional = false;  // skip quietly where the scene has no such object/component
};

// A parsed scene file. Made and preloaded on any thread; read by build on the main one.
struct SceneSource {
    std::string path; // names the file in errors
    std::string text; // kept for line:column of value errors
    json::Value root;
    std::string name;
    // Assets loaded ahead of the build; holding them keeps them in the asset cache.
    std::vector<std::shared_ptr<void>> assets;
};

namespace scenefile {

// json::parse, with anything the parser throws turned into an error: a malformed file
// must never end the program.
Result<json::Value> parseJson(std::string_view text, const std::string& where);

// Parses a scene text; `where` names it in errors.
Result<std::shared_ptr<SceneSource>> parse(std::string text, std::string where);
Result<std::shared_ptr<SceneSource>> read(const std::string& path);

// The assets the file names (by field type), found from the JSON alone.
std::vector<AssetRequest> assetRequests(const SceneSource& src);
// Loads them; `progress(done, total)` is called after each. Thread-safe for distinct
// sources.
void preload(SceneSource& src, const std::function<void(size_t done, size_t total)>& progress = {});

// Builds the scene (not started). Overrides whose sceneIndex is neither -1 nor `index`
// are ignored.
Result<std::unique_ptr<Scene>> build(const SceneSource& src, int index = -1,
                                     std::span<const SceneOverride> overrides = {});
// parse + preload + build.
Result<std::unique_ptr<Scene>> load(const std::string& path, int index = -1,
                                    std::span<const SceneOverride> overrides = {});
Result<std::unique_ptr<Scene>> loadText(std::string text, std::string where, int index = -1,
                                        std::span<const SceneOverride> overrides = {});

// The scene as a scene file: live objects under "objects", templates under
// "templates"; values equal to the defaults of the object form are left out.
json::Value write(const Scene& scene);
std::string writeText(const Scene& scene);
Result<void> writeFile(const Scene& scene, const std::string& path);

// The nearest of `candidates` to `name` by edit distance, or "" if none is close;
// error texts use it for "did you mean".
std::string nearest(std::string_view name, const std::vector<std::string>& candidates);

} // namespace scenefile
