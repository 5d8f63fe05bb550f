// The terrain's per-frame work (model placement in 4-unit steps, tile paging
// while the camera stays in its tile, near switches of 100 tiles) and the
// bulk read of a collision cache.
#include "effects/GfxEffects.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "scene/StaticCollision.h"
#include "scene/Terrain.h"
#include "tools/lib/CollisionCache.h"
#include "tools/lib/OsmMedia.h"
#include "tools/lib/TerrainMedia.h"

#include <Ogre.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_TerrainFrame(benchmark::State& state)
{
    tooling::MediaEngine engine;
    Ogre::SceneManager* scene = Ogre::Root::getSingleton().createSceneManager();
    Ogre::MaterialManager::getSingleton().initialise();
    Ogre::ResourceGroupManager::getSingleton().createResourceGroup("bench_terrain");
    // One shared grid mesh backs the model's entities and every tile's entity; it is removed only
    // after all of them are released.
    Ogre::MeshPtr mesh = tooling::BuildGridMesh("bench_grid.mesh", "bench_terrain", 100.0f, 4, "BaseWhite");

    S_TerrainRecord record;
    auto* model = new C_Model();
    // Two entities of the shared mesh, each on its own child node under the model.
    for (int i = 0; i < 2; ++i)
        model->GetNode()->createChildSceneNode()->attachObject(scene->createEntity(mesh));
    record.model = model;
    record.height = 60.0f;

    S_TerrainTileGrid grid;
    std::vector<C_Visual*> tiles;
    // Ten by ten tiles placed 100 units apart on x by column and on z by row, so the tile origins
    // run from 0 to 900 on both axes.
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            auto* tile = new C_Visual(static_cast<Ogre::SceneNode*>(nullptr));
            scene->getRootSceneNode()->addChild(tile->GetNode());
            tile->GetNode()->setPosition(100.0f * column, 0.0f, 100.0f * row);
            tile->GetNode()->attachObject(scene->createEntity(mesh));
            grid.AddTile(row, column, tile);
            tiles.push_back(tile);
        }
    }
    grid.ComputeOrigin();
    Ogre::Camera* camera = scene->createCamera("bench_camera");
    Ogre::SceneNode* eye = scene->getRootSceneNode()->createChildSceneNode();
    eye->attachObject(camera);
    C_GfxEffects effects;

    // Start at x 420, z 430, which with 100-unit spacing lies in column 4, row 4.
    float position[2] = {420.0f, 430.0f};
    // One paging call before the timed loop, so the timed frames measure paging with the camera
    // already in its tile.
    grid.UpdateTerrainTiles(position, false, &effects);
    for (auto _ : state) {
        // A car's worth of movement per frame, staying inside one tile.
        position[0] = 420.0f + float(state.iterations() % 50) * 0.5f;
        eye->setPosition(position[0], 2.0f, position[1]);
        UpdateTerrainPlacement(position, record);
        grid.UpdateTerrainTiles(position, false, &effects);
        grid.UpdateNearFlags(camera);
    }
    // Cleared before Release so the record no longer points at the released model.
    record.model = nullptr;
    model->Release();
    for (C_Visual* tile : tiles)
        tile->Release();
    Ogre::MeshManager::getSingleton().remove(mesh);
}
BENCHMARK(BM_TerrainFrame);

void BM_ReadCollisionCache(benchmark::State& state)
{
    // A grid of n x n quads.
    const int n = int(state.range(0));
    tooling::S_CollisionCacheData data;
    // (n+1) x (n+1) vertices, row by row, with three floats each.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            data.positions.insert(data.positions.end(), {float(i), float(j), 0.0f});
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // a is a quad's corner, b the next one in its row, c the one a row above, d diagonal;
            // each quad gives triangles a,b,d and a,d,c. For n 64 that makes 4225 vertices and
            // 24576 indices.
            const uint32_t a = uint32_t(j * (n + 1) + i), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
            data.indices.insert(data.indices.end(), {a, b, d, a, d, c});
        }
    }
    std::string bytes = tooling::BuildCollisionCache(data);
    S_CollisionMeshRecord record;
    // The counts come from the source data, so the arrays allocated once before the loop match
    // what each read fills.
    record.vertexCount = uint32_t(data.positions.size() / 3);
    record.indexCount = uint32_t(data.indices.size());
    AllocateCollisionArrays(record);
    for (auto _ : state) {
        // A fresh read-only stream each iteration starts at the first byte, and freeOnClose is
        // false, so the string keeps its buffer.
        Ogre::MemoryDataStream stream(&bytes[0], bytes.size(), false, true);
        record.loaded = ReadCollisionCacheStream(record, stream);
        benchmark::DoNotOptimize(CheckCollisionRecord(record, nullptr));
    }
    // Each iteration is counted as one read of the whole cache.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadCollisionCache)->Arg(64)->Arg(256);

} // namespace
