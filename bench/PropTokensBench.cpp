// Property-token matching re-reads a frame's string token by token on every
// probe (nothing is cached): the cost of one probe over a typical car-part
// string, of the axis reader, and of building a whole object from a model.
#include "core/Application.h"
#include "core/ModelProps.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "vehicles/DeformObject.h"
#include "vehicles/PropTokens.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A typical part string: a dozen tokens, the probed keyword near the front.
const char* const kPartProps = "NAME:door_fl;WEIGHT:12;SPDMIN:10;SPDMAX:40;ENSTART:100;ENDROP:20;HP:80;"
                               "RESIST:10;MATID:3;ID:door_fl;NOBREAKE;COLL BOX";

// A headless engine plus a scratch working directory: MakeModel writes its .xml2 tables into the
// current directory, so the constructor moves into a per-process temp folder and the destructor
// moves back and deletes it.
struct S_TokenBenchEngine {
    S_TokenBenchEngine()
    {
        logs = new Ogre::LogManager();
        logs->createLog("bench_tokens_log.txt", true, false, true);
        root = new Ogre::Root("", "", "");
        buffers = new Ogre::DefaultHardwareBufferManager();
        scene = root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "TokenBench");
        folder = std::filesystem::temp_directory_path() / ("tv_tokens_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        old = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        g_ModelPropsStarted = 1;
    }
    ~S_TokenBenchEngine()
    {
        // Model props are cleared before their folder disappears, and the scene manager is
        // destroyed before the root that made it.
        ModelProps::Clear();
        std::filesystem::current_path(old);
        std::filesystem::remove_all(folder);
        root->destroySceneManager(scene);
        delete root;
        delete buffers;
        delete logs;
    }
    // A model whose frames "part0".."partN-1" hang under the model, each with
    // the typical part string.
    C_Model* MakeModel(const char* name, int parts)
    {
        std::string rows;
        auto* model = new C_Model();
        model->GetOSMData()->fileName = name;
        for (int i = 0; i < parts; ++i) {
            const std::string frameName = "part" + std::to_string(i);
            auto* visual = new C_Visual(frameName.c_str());
            visual->SetName(frameName.c_str());
            visual->SetParentNode(model);
            model->AddChild(visual);
            visual->Release();
            // One row per part, each carrying the same props string, for example <frame
            // name="part0" props="NAME:door_fl;..."/>.
            rows += "<frame name=\"" + frameName + "\" props=\"" + kPartProps + "\"/>";
        }
        // The table is named after the model, for example bench_find.xml2; if it cannot be
        // written, the model is returned without one.
        if (FILE* f = std::fopen((std::string(name) + ".xml2").c_str(), "wb")) {
            const std::string xml = "<table>" + rows + "</table>";
            std::fwrite(xml.data(), 1, xml.size(), f);
            std::fclose(f);
        }
        return model;
    }

    Ogre::LogManager* logs;
    Ogre::Root* root;
    Ogre::DefaultHardwareBufferManager* buffers;
    Ogre::SceneManager* scene;
    std::filesystem::path folder, old;
};

void BM_FindPropToken(benchmark::State& state)
{
    S_TokenBenchEngine engine;
    C_Model* model = engine.MakeModel("bench_find", 1);
    // The part frame is found once; each probe below re-reads its string.
    C_Frame* part = model->FindChild(S_HashedName("part0"));
    for (auto _ : state)
        benchmark::DoNotOptimize(FindPropToken(part, "WEIGHT:", true));
    model->Release();
}
BENCHMARK(BM_FindPropToken);

void BM_CountPropTokens(benchmark::State& state)
{
    S_TokenBenchEngine engine;
    C_Model* model = engine.MakeModel("bench_count", 1);
    C_Frame* part = model->FindChild(S_HashedName("part0"));
    // Counting has to walk the whole part string, token after token.
    for (auto _ : state)
        benchmark::DoNotOptimize(CountPropTokens(part, "ID:"));
    model->Release();
}
BENCHMARK(BM_CountPropTokens);

void BM_ParsePropAxesValues(benchmark::State& state)
{
    bool x, y, z;
    float values[4];
    for (auto _ : state) {
        // Axis letters followed by three numbers, read into an array with room for four.
        benchmark::DoNotOptimize(ParsePropAxesValues("X, Z 30.5 -12 0.25", &x, &y, &z, values, 4));
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_ParsePropAxesValues);

// An object that only builds (no physics): the cost of reading a model.
class C_BenchObject : public C_DeformObject {
public:
    // DestroyParts in the destructor frees what CreateParts built, so parts do not pile up across
    // iterations.
    ~C_BenchObject() override { DestroyParts(); }
    // Every part is a bare S_Part and every physics hook is empty, so only reading the model and
    // its props is measured.
    S_Part* CreatePart(C_Frame*, int, int) override { return new S_Part(); }
    void OnPartDamaged(int) override {}
    bool ShouldDetachDroppedPart(int) override { return false; }
    void OnJointPartDetached(int) override {}
    void CreateOwnerBody(int) override {}
    void CreateJointLink(int, bool) override {}
    void DestroyOwnerBody(int) override {}
    void DestroyJointLink(int) override {}
    void SetJointActive(int, bool) override {}
    void SetOwnerActive(int, bool) override {}
    void RefreshOwner(int) override {}
};

void BM_CreateParts(benchmark::State& state)
{
    S_TokenBenchEngine engine;
    const int parts = static_cast<int>(state.range(0));
    // The model and its table are built once, outside the timed loop.
    C_Model* model = engine.MakeModel("bench_build", parts);
    for (auto _ : state) {
        // A fresh object per iteration, so its construction, CreateParts and destruction all fall
        // inside the timing.
        C_BenchObject object;
        benchmark::DoNotOptimize(object.CreateParts(model));
    }
    // Items are parts, so the rate compares the 8-part and 32-part models per part built.
    state.SetItemsProcessed(state.iterations() * parts);
    model->Release();
}
BENCHMARK(BM_CreateParts)->Arg(8)->Arg(32);

} // namespace
