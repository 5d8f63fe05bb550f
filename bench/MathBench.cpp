// Costs of the matrix and quaternion helpers and of a frame hierarchy's
// world-matrix update, the per-frame work of every placed object.
#include "core/Math.h"
#include "core/Random.h"
#include "scene/FrameKinds.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

float Random11() { return GameRand() / float(kGameRandMax) * 2.0f - 1.0f; }

S_Quaternion RandomQuat()
{
    S_Quaternion q{Random11(), Random11(), Random11(), Random11()};
    QuatNormalize(q);
    return q;
}

S_Matrix34 RandomMatrix()
{
    S_Matrix34 m;
    QuatToMat34(RandomQuat(), m);
    m(0, 3) = Random11() * 100.0f;
    m(1, 3) = Random11() * 100.0f;
    m(2, 3) = Random11() * 100.0f;
    return m;
}

constexpr int kSamples = 256;

void BM_Mat34Multiply(benchmark::State& state)
{
    GameSrand(1);
    std::vector<S_Matrix34> a(kSamples), b(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        a[i] = RandomMatrix();
        b[i] = RandomMatrix();
    }
    S_Matrix34 out;
    int i = 0;
    for (auto _ : state) {
        Mat34Multiply(a[i], b[i], out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kSamples - 1);
    }
}
BENCHMARK(BM_Mat34Multiply);

void BM_Mat34Inverse(benchmark::State& state)
{
    GameSrand(2);
    std::vector<S_Matrix34> a(kSamples);
    for (S_Matrix34& m : a)
        m = RandomMatrix();
    S_Matrix34 out;
    int i = 0;
    for (auto _ : state) {
        Mat34Inverse(a[i], out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kSamples - 1);
    }
}
BENCHMARK(BM_Mat34Inverse);

void BM_QuatToMat34(benchmark::State& state)
{
    GameSrand(3);
    std::vector<S_Quaternion> q(kSamples);
    for (S_Quaternion& x : q)
        x = RandomQuat();
    S_Matrix34 out;
    int i = 0;
    for (auto _ : state) {
        QuatToMat34(q[i], out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kSamples - 1);
    }
}
BENCHMARK(BM_QuatToMat34);

void BM_QuatFromMat34(benchmark::State& state)
{
    GameSrand(4);
    std::vector<S_Matrix34> a(kSamples);
    for (S_Matrix34& m : a)
        m = RandomMatrix();
    S_Quaternion out;
    int i = 0;
    for (auto _ : state) {
        QuatFromMat34(a[i], out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kSamples - 1);
    }
}
BENCHMARK(BM_QuatFromMat34);

constexpr int kHierarchySize = 1000;
// Each frame hangs under frame (i - 1) / 4: a tree about five levels deep.
int ParentOf(int i) { return (i - 1) / 4; }

// The world matrices of a hierarchy from the local ones, parents first, with
// the game's own multiply.
void BM_WorldMatricesPlain(benchmark::State& state)
{
    GameSrand(5);
    std::vector<S_Matrix34> local(kHierarchySize), world(kHierarchySize);
    for (S_Matrix34& m : local)
        m = RandomMatrix();
    for (auto _ : state) {
        world[0] = local[0];
        for (int i = 1; i < kHierarchySize; ++i)
            Mat34Multiply(local[i], world[ParentOf(i)], world[i]);
        benchmark::DoNotOptimize(world.data());
        // The root moves every frame.
        local[0](0, 3) += 0.01f;
    }
    state.SetItemsProcessed(state.iterations() * kHierarchySize);
}
BENCHMARK(BM_WorldMatricesPlain);

// A headless engine (no render system, no window) holding frame trees.
struct S_BenchEngine {
    S_BenchEngine()
    {
        logs = new Ogre::LogManager();
        logs->createLog("bench_log.txt", true, false, true);
        root = new Ogre::Root("", "", "");
        buffers = new Ogre::DefaultHardwareBufferManager();
        scene = root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "BenchScene");
    }
    ~S_BenchEngine()
    {
        root->destroySceneManager(scene);
        delete root;
        delete buffers;
        delete logs;
    }
    Ogre::LogManager* logs;
    Ogre::Root* root;
    Ogre::DefaultHardwareBufferManager* buffers;
    Ogre::SceneManager* scene;
};

// The same through frames: the root frame moves, the engine updates its
// node tree (as the render of each frame does), then every frame's world
// matrix is read back in the game's axes.
void BM_WorldMatricesFrames(benchmark::State& state)
{
    S_BenchEngine engine;
    GameSrand(6);
    std::vector<C_Frame*> frames;
    frames.reserve(kHierarchySize);
    for (int i = 0; i < kHierarchySize; ++i) {
        C_Frame* frame = new C_Dummy(static_cast<Ogre::SceneNode*>(nullptr));
        frame->SetMatrix(RandomMatrix());
        if (i > 0) {
            frame->SetParentNode(frames[ParentOf(i)]);
            frames[ParentOf(i)]->AddChild(frame);
            frame->Release();
        }
        frames.push_back(frame);
    }
    Ogre::SceneNode* sceneRoot = engine.scene->getRootSceneNode();
    sceneRoot->addChild(frames[0]->GetNode());
    S_Vector3 position{0, 0, 0};
    for (auto _ : state) {
        position.x += 0.01f;
        frames[0]->SetPosition(position);
        sceneRoot->_update(true, false);
        for (C_Frame* frame : frames)
            benchmark::DoNotOptimize(frame->GetWorldMatrix().m[3]);
    }
    state.SetItemsProcessed(state.iterations() * kHierarchySize);
    frames[0]->Release();
}
BENCHMARK(BM_WorldMatricesFrames);

} // namespace
