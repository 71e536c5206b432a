/*
 * Reads the scene list and turns its entries into running scenes, either in one blocking call or
 * through a background load. Both routes read, preload and build, then hand the finished scene to
 * the engine, so a failure before that point leaves the current scene alone. For a background
 * load, beginFrame publishes progress and builds once the worker has finished, endFrame passes one
 * built scene to the engine, and onSceneStart settles which load won. The worker and main thread
 * share only the Job: its mutex guards the step counters, and `source` and `error` change hands
 * when a step is marked complete.
 */
#include "host/scene/SceneManager.h"

#include <climits>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>

#include "host/core/Asset.h"
#include "host/core/Log.h"

// What the worker thread and the main thread share. The worker runs two steps (1: read
// and parse, 2: load assets); the main thread builds (step 3), since scene objects
// belong to it.
struct SceneLoadOperation::Job {
    std::mutex mutex;
    std::condition_variable cv;
    int permitted = 0; // steps the worker may run
    int completed = 0; // steps the worker has finished (2 also after a failure)
    bool cancelled = false;
    std::atomic<float> progress{0};
    std::string file;
    std::shared_ptr<SceneSource> source;
    std::string error;
    std::thread thread;

    void permit(int step) {
        {
            std::lock_guard l(mutex);
            permitted = std::max(permitted, step);
        }
        cv.notify_all();
    }
    void waitFor(int step) {
        std::unique_lock l(mutex);
        cv.wait(l, [&] { return completed >= step; });
    }
    int done() {
        std::lock_guard l(mutex);
        return completed;
    }

    // Worker body: waits for permission before each step, so headless runs can keep it
    // in lockstep with the frame schedule.
    void work() {
        // Returns false once cancelled, even if the step was never permitted, so a worker parked
        // here can be woken and joined.
        auto gate = [&](int step) {
            std::unique_lock l(mutex);
            cv.wait(l, [&] { return cancelled || permitted >= step; });
            return !cancelled;
        };
        auto finish = [&](int step) {
            {
                std::lock_guard l(mutex);
                completed = step;
            }
            cv.notify_all();
        };
        // Every early exit reports step 2, so a main thread waiting for either step wakes up and
        // then looks at `error`.
        if (!gate(1)) return finish(2);
        auto src = scenefile::read(file);
        if (!src) {
            // Written before finish() takes the mutex; a main thread that sees the new `completed`
            // under that mutex also sees this text. The same ordering covers `source`.
            error = src.error().message();
            return finish(2);
        }
        source = std::move(src.value());
        progress = 0.1f;
        finish(1);
        if (!gate(2)) return finish(2);
        // Maps the asset count onto 0.1 to 0.8: 5 assets of 10 give 0.45. With a total of zero the
        // divisor becomes 1.
        scenefile::preload(*source, [&](size_t n, size_t total) {
            progress = 0.1f + 0.7f * static_cast<float>(n) / static_cast<float>(total ? total : 1);
        });
        progress = 0.8f;
        finish(2);
    }
};

// Cancellation is looked at only between steps, so the join can block until a read or preload
// already under way has finished.
SceneLoadOperation::~SceneLoadOperation() {
    if (!m_job) return;
    {
        std::lock_guard l(m_job->mutex);
        m_job->cancelled = true;
    }
    m_job->cv.notify_all();
    if (m_job->thread.joinable()) m_job->thread.join();
}

SceneManager::SceneManager(Engine& engine) : m_engine(engine), m_deterministic(engine.headless()) {
    HOST_ASSERT(s_instance == nullptr, "only one SceneManager may exist at a time");
    s_instance = this;
}

SceneManager::~SceneManager() {
    m_ops.clear(); // joins the workers of loads nobody else holds
    if (s_instance == this) s_instance = nullptr;
}

// The entries are gathered in a local list and swapped in at the end, so an error anywhere leaves
// the previous list in place.
Result<void> SceneManager::loadList(const std::string& listFile) {
    std::string content;
    {
        std::ifstream in(listFile, std::ios::binary);
        if (!in) return makeError(listFile, "cannot open the scene list");
        std::ostringstream ss;
        ss << in.rdbuf();
        content = ss.str();
    }
    auto text = scenefile::parseJson(content, listFile);
    if (!text) return text.error();
    auto at = [&](const json::Value& v) {
        auto [line, col] = json::lineColumn(content, v.offset);
        return listFile + ":" + std::to_string(line) + ":" + std::to_string(col);
    };
    const json::Value& root = text.value();
    const json::Value* scenes = root.isObject() ? root.find("scenes") : nullptr;
    if (!scenes || !scenes->isArray())
        return makeError(at(root), "a scene list is {\"scenes\": [{\"name\": ..., \"file\": ...}, ...]}");
    std::vector<SceneListEntry> list;
    for (auto& e : scenes->items) {
        if (!e.isObject()) return makeError(at(e), "each scene entry is {\"name\": ..., \"file\": ...}");
        SceneListEntry entry;
        // The index is the position in the array, which entry() relies on when it subscripts
        // m_list directly.
        entry.index = static_cast<int>(list.size());
        for (auto& [k, v] : e.members) {
            // The order of these tests matters: a "file" or "name" that fails its own test drops
            // to the type error, and keys starting with "//" are skipped as comments.
            if (k == "file" && v.isString() && !v.string.empty()) entry.file = v.string;
            else if (k == "name" && v.isString()) entry.name = v.string;
            else if (k == "file" || k == "name")
                return makeError(at(v), "\"" + k + "\" must be a string" + (k == "file" ? " (a content path)" : ""));
            else if (k.rfind("//", 0) != 0)
                return makeError(at(v), "unknown scene entry member \"" + k + "\" (an entry has \"name\" and \"file\")");
        }
        if (entry.file.empty()) return makeError(at(e), "scene " + std::to_string(entry.index) + " has no \"file\"");
        // Without a name the file's stem is used: "scenes/chooser.json" becomes "chooser".
        if (entry.name.empty()) entry.name = std::filesystem::path(entry.file).stem().string();
        list.push_back(std::move(entry));
    }
    m_list = std::move(list);
    return {};
}

const SceneListEntry* SceneManager::entry(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_list.size()) return nullptr;
    return &m_list[static_cast<size_t>(index)];
}

std::string SceneManager::resolvedFile(int index) const {
    const SceneListEntry* e = entry(index);
    return e ? Assets::resolve(e->file) : std::string();
}

// The empty list has its own wording because count - 1 would wrap around at zero. With three
// scenes the text says "0 to 2".
static std::string noSuchScene(int index, size_t count) {
    return "there is no scene " + std::to_string(index) + " in the scene list" +
           (count ? " (it has 0 to " + std::to_string(count - 1) + ")" : " (the list is empty)");
}

// The same three steps as a background load, run back to back on the calling thread, so the caller
// blocks until the scene is built.
Result<std::unique_ptr<Scene>> SceneManager::buildFile(const std::string& file, int index) {
    auto src = scenefile::read(file);
    if (!src) return src.error();
    scenefile::preload(*src.value());
    return scenefile::build(*src.value(), index, m_overrides);
}

Result<void> SceneManager::openScene(int index) {
    // Tested first because resolvedFile() answers a bad index with an empty string, which would
    // surface as a confusing file error.
    if (!entry(index)) return makeError("scene list", noSuchScene(index, m_list.size()));
    return openSceneFile(resolvedFile(index), index);
}

Result<void> SceneManager::openSceneFile(const std::string& path, int index) {
    auto scene = buildFile(path, index);
    if (!scene) return scene.error();
    m_engine.setScene(std::move(scene.value()));
    return {};
}

bool SceneManager::hasScene(int index) { return s_instance && s_instance->entry(index); }

bool SceneManager::loadScene(int index) {
    if (!s_instance) {
        Log::error("loadScene(" + std::to_string(index) + "): no scene manager is running");
        return false;
    }
    // openScene() only returns its error; components get a bool, so the message is logged here.
    auto r = s_instance->openScene(index);
    if (!r) {
        Log::error("loadScene(" + std::to_string(index) + "): " + r.error().message() +
                   "; the current scene keeps running");
        return false;
    }
    return true;
}

std::shared_ptr<SceneLoadOperation> SceneManager::loadSceneInBackground(int index) {
    if (!s_instance) {
        Log::error("loadSceneInBackground(" + std::to_string(index) + "): no scene manager is running");
        return nullptr;
    }
    return s_instance->startBackground(index);
}

std::shared_ptr<SceneLoadOperation> SceneManager::startBackground(int index) {
    if (!entry(index)) {
        Log::error("loadSceneInBackground(" + std::to_string(index) + "): " +
                   noSuchScene(index, m_list.size()));
        return nullptr;
    }
    auto op = std::make_shared<SceneLoadOperation>();
    op->m_index = index;
    op->m_job = std::make_shared<SceneLoadOperation::Job>();
    auto job = op->m_job;
    job->file = resolvedFile(index);
    // Opens both gates in advance, so the worker runs straight through. No lock is needed, since
    // the thread has not started yet.
    if (!m_deterministic) job->permitted = INT_MAX;
    job->thread = std::thread([job] { job->work(); });
    // The manager keeps its own reference, so the load goes on even if the caller drops the
    // returned pointer.
    m_ops.push_back(op);
    return op;
}

int SceneManager::activeSceneIndex() {
    Engine* e = Engine::instance();
    return e && e->scene() ? e->scene()->index() : -1;
}

size_t SceneManager::sceneCount() { return s_instance ? s_instance->m_list.size() : 0; }

// Setting m_done makes the next erase in beginFrame drop the operation; a caller still holding it
// can read the error.
void SceneManager::fail(SceneLoadOperation& op, const std::string& message) {
    op.m_error = message;
    op.m_done = true;
    Log::error("loadSceneInBackground(" + std::to_string(op.m_index) + "): " + message +
               "; the current scene keeps running");
}

// Moves one load on by a frame. beginFrame calls it only while the load is neither done, built nor
// switching, so the build happens once.
void SceneManager::advance(SceneLoadOperation& op) {
    auto& job = *op.m_job;
    auto buildNow = [&] {
        auto scene = scenefile::build(*job.source, op.m_index, m_overrides);
        job.source.reset(); // the built scene holds what it uses; free the tree
        if (!scene) return fail(op, scene.error().message());
        op.m_built = std::move(scene.value());
        op.m_progress = 0.9f;
    };
    if (m_deterministic) {
        // Frame 1 after the request: parsed (0.3); frame 2: assets loaded (0.6); frame 3:
        // built and waiting for activation (0.9). The main thread waits for the worker.
        int step = ++op.m_frames;
        if (step <= 2) {
            job.permit(step);
            job.waitFor(step);
            // Also catches a failed parse in frame 1: the worker then reports step 2, which
            // satisfies the wait for step 1.
            if (!job.error.empty()) return fail(op, job.error);
            op.m_progress = step == 1 ? 0.3f : 0.6f;
            return;
        }
        return buildNow();
    }
    if (job.done() >= 2) {
        if (!job.error.empty()) return fail(op, job.error);
        return buildNow();
    }
    // Until the worker reports step 2 the published value stays at or below 0.8, so 0.9 can only
    // mean built.
    op.m_progress = std::min(job.progress.load(), 0.8f);
}

void SceneManager::beginFrame() {
    // Loads advance in request order. Failed ones are erased in this same call, switched ones at
    // the first beginFrame after their scene starts.
    for (auto& op : m_ops)
        if (!op->m_done && !op->m_built && !op->m_switchingTo) advance(*op);
    std::erase_if(m_ops, [](auto& op) { return op->m_done; });
}

void SceneManager::endFrame() {
    // One switch per frame: the first load (in request order) that is built and allowed.
    if (m_engine.sceneSwitchPending()) return;
    for (auto& op : m_ops)
        if (op->m_built && op->m_allowed && !op->m_switchingTo) {
            // The address is taken before the move empties m_built. It marks the load as handed
            // over, so it is neither advanced nor offered again, and onSceneStart recognises the
            // scene by it.
            op->m_switchingTo = op->m_built.get();
            m_engine.setScene(std::move(op->m_built));
            return;
        }
}

void SceneManager::onSceneStart(Scene& scene) {
    // Loads still reading, or built but held back, have no m_switchingTo and carry on across the
    // switch.
    for (auto& op : m_ops)
        if (op->m_switchingTo == &scene) {
            op->m_progress = 1.0f;
            op->m_done = true;
        } else if (op->m_switchingTo) {
            // Another switch replaced this one before it happened.
            op->m_switchingTo = nullptr;
            fail(*op, "replaced by another scene switch in the same frame");
        }
}
