// Scene files: any text either loads or is refused with an error; what loads writes
// out and reads back, and writing that again gives the same text.
#include <cstdlib>
#include <string>

#include "host/Components.h"
#include "host/core/Log.h"
#include "host/scene/SceneFile.h"

namespace {

enum class Shade { Dark, Light };

struct Range {
    float lo = 0, hi = 1;
    static void Describe(RecordType<Range>& t) { t.field("lo", &Range::lo).field("hi", &Range::hi); }
};

// A component with a field of most kinds, so the fuzzer reaches every reader.
class Everything : public Behaviour {
public:
    bool b = false;
    int i = 0;
    float f = 0;
    std::string s;
    Shade shade = Shade::Dark;
    Vec3 v;
    Quat q;
    Color c;
    Range r;
    std::vector<Range> rs;
    std::vector<int> is;
    Ref<SceneObject> o;
    Ref<Transform> t;
    Ref<Everything> e;
    std::vector<Ref<SceneObject>> os;
    ActionList<> go;
    ActionList<float> value;
    void Ping() {}
    void Set(float) {}
    static void Describe(ComponentType<Everything>& t) {
        t.field("b", &Everything::b).field("i", &Everything::i).atMost(100000).field("f", &Everything::f, {"g"})
            .field("s", &Everything::s).field("shade", &Everything::shade).field("v", &Everything::v)
            .field("q", &Everything::q).field("c", &Everything::c).field("r", &Everything::r)
            .field("rs", &Everything::rs).field("is", &Everything::is).field("o", &Everything::o)
            .field("t", &Everything::t).field("e", &Everything::e).field("os", &Everything::os)
            .field("go", &Everything::go).field("value", &Everything::value)
            .method("Ping", &Everything::Ping).method("Set", &Everything::Set);
    }
};

} // namespace

BS_ENUM_NAMES(Shade, "Dark", "Light")

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Log::setStderrEnabled(false);
        registerHostComponents();
        registerComponent<Everything>("Everything");
        return true;
    }();
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    auto scene = scenefile::loadText(text, "fuzz.json");
    if (!scene.ok()) {
        if (scene.error().message().empty()) std::abort(); // a refusal always says why
        return 0;
    }
    scene.value()->start();
    std::string written = scenefile::writeText(*scene.value());
    auto again = scenefile::loadText(written, "written.json");
    if (!again.ok()) std::abort(); // what we write must read back
    if (scenefile::writeText(*again.value()) != written) std::abort();
    return 0;
}
