// The entity grid's frame pass: 2000 resting pedestrians and crash objects
// spread over a 2 km square and 20 AI drivers, with a viewer driving across
// it at range 100. Once cells far away have reported fully out, a frame costs
// about what the entities near the viewer cost.
#include "scene/Entity.h"
#include "scene/EntityGrid.h"
#include "scene/FrameKinds.h"
#include "tools/lib/OsmMedia.h"

#include <Ogre.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

class BenchActor : public C_Actor {
public:
    explicit BenchActor(int kind) { m_kind = kind; }
    bool SetBinTable(const S_EntityBinTable&) override { return true; }
    void Update(float) override { ++updates; }
    int updates = 0;
};

void BM_EntityGridFrame(benchmark::State& state)
{
    tooling::MediaEngine engine;
    Ogre::Root::getSingleton().createSceneManager();
    const int resting = static_cast<int>(state.range(0));
    std::vector<BenchActor*> actors;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < resting + 20; ++i) {
        auto* actor = new BenchActor(i < resting ? (i % 2 ? ENTITY_HUMAN : ENTITY_CRASH_OBJECT) : ENTITY_AI);
        auto* frame = new C_Dummy(static_cast<Ogre::SceneNode*>(nullptr));
        frame->SetPosition(S_Vector3{next() * 2000.0f, next() * 2000.0f, 0.0f});
        actor->SetFrame(frame);
        frame->Release();
        actors.push_back(actor);
    }
    GetEntityGrid().Build();
    float x = 0.0f;
    for (auto _ : state) {
        // 30 m/s at 60 frames a second, across the square and back.
        x += 0.5f;
        if (x > 2000.0f)
            x = 0.0f;
        UpdateEntityGrid(1.0f / 60.0f, S_Vector3{x, 1000.0f, 0.0f}, 100.0f);
    }
    state.counters["rows_in_range"] = GetEntityGrid().GetRowsInRange();
    for (BenchActor* actor : actors)
        C_Entity::Destroy(actor);
}
BENCHMARK(BM_EntityGridFrame)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace
