// The collision cache reader: the counts come from the entity's mesh, so the
// first 4 bytes of the input choose them (up to 4095 vertices and 4095
// indices); the rest is the ".col" file. A record that passes the checks is
// built into a physics mesh.
#include "physics/World.h"
#include "scene/StaticCollision.h"

#include <OgreDataStream.h>

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    S_CollisionMeshRecord record;
    record.vertexCount = (uint32_t(data[0]) | uint32_t(data[1]) << 8) & 0xFFF;
    record.indexCount = (uint32_t(data[2]) | uint32_t(data[3]) << 8) & 0xFFF;
    AllocateCollisionArrays(record);
    std::string file(reinterpret_cast<const char*>(data + 4), size - 4);
    Ogre::MemoryDataStream stream(file.empty() ? nullptr : &file[0], file.size(), false, true);
    record.loaded = ReadCollisionCacheStream(record, stream);
    const char* reason = nullptr;
    if (!CheckCollisionRecord(record, &reason))
        return 0;
    static bool world = sys::physics::C_World::Create(sys::physics::S_WorldSettings{});
    (void)world;
    auto* mesh = new sys::physics::S_WorldStaticTriMesh();
    if (mesh->Build(record.vertices.data(), int(record.vertexCount), record.indices.data(), int(record.indexCount),
                    record.triangleMaterials.data(), record.triangleTags.data(), 0)) {
        sys::physics::S_RayHit hit;
        sys::physics::g_World->CastRay(S_Vector3{0, 0, 50}, S_Vector3{0, 0, -99}, hit, true, nullptr);
    }
    delete mesh;
    return 0;
}
