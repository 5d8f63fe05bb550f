#include "scene/StaticCollision.h"

#include "core/Log.h"
#include "core/Resources.h"
#include "physics/Element.h"
#include "physics/RigidBody.h"
#include "physics/World.h"
#include "scene/Frame.h"
#include "scene/FrameKinds.h"
#include "scene/Scene.h"
#include "ui/OverlayManager.h"

#include <OgreEntity.h>
#include <OgreMesh.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>

#include <cmath>
#include <cstdio>

namespace {

// Nodes below the root in the counting pass: the total of the loader's stage 1.
int g_CollisionNodeTotal = 0;

// Loader stage of the static collision.
constexpr int kLoaderStageCollision = 1;

} // namespace

void ResetBoundingBox(float box[6])
{
    for (int i = 0; i < 3; ++i) {
        box[i] = 3.4028235e38f;
        box[i + 3] = -3.4028235e38f;
    }
}

double FloatSqrt(float value) { return std::sqrt(double(value)); }

std::string CollisionCachePath(const char* sceneName, const char* entityName)
{
    char path[512];
    std::snprintf(path, sizeof(path), "../media/scene/%s/generated/%s.col", sceneName ? sceneName : "",
                  entityName ? entityName : "");
    return path;
}

void CountMeshGeometry(S_CollisionMeshRecord& record, const Ogre::Mesh* mesh, bool strips)
{
    if (!mesh)
        return;
    bool sharedCounted = false;
    for (unsigned short i = 0; i < mesh->getNumSubMeshes(); ++i) {
        const Ogre::SubMesh* sub = mesh->getSubMesh(i);
        if (sub->useSharedVertices) {
            if (!sharedCounted && mesh->sharedVertexData)
                record.vertexCount += uint32_t(mesh->sharedVertexData->vertexCount);
            sharedCounted = true;
        } else if (sub->vertexData) {
            record.vertexCount += uint32_t(sub->vertexData->vertexCount);
        }
        const uint32_t count = sub->indexData ? uint32_t(sub->indexData->indexCount) : 0;
        if (strips)
            record.indexCount += count >= 3 ? (count - 2) * 3 : 0; // a strip under 3 indices has no triangle
        else
            record.indexCount += count;
    }
}

void AllocateCollisionArrays(S_CollisionMeshRecord& record)
{
    record.vertices.assign(size_t(record.vertexCount) * 4, 0.0f);
    record.indices.assign(record.indexCount, 0u);
    record.triangleMaterials.assign(record.TriangleCount(), 0);
    record.triangleTags.assign(record.TriangleCount(), 0);
}

namespace {

// Reads exactly size bytes when the stream has them; false when short.
bool ReadPart(Ogre::DataStream& stream, void* into, size_t size)
{
    if (size == 0)
        return true;
    size_t done = 0;
    char* bytes = static_cast<char*>(into);
    while (done < size && !stream.eof()) {
        const size_t got = stream.read(bytes + done, size - done);
        if (got == 0)
            break;
        done += got;
    }
    return done == size;
}

// The file stores little-endian values; on a big-endian host they would be
// swapped here. Every supported host is little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the collision cache is little-endian");

} // namespace

bool ReadCollisionCacheStream(S_CollisionMeshRecord& record, Ogre::DataStream& stream)
{
    // The arrays must hold what the counts say before anything is read into them.
    if (record.vertices.size() != size_t(record.vertexCount) * 4 || record.indices.size() != record.indexCount ||
        record.triangleMaterials.size() != record.TriangleCount() ||
        record.triangleTags.size() != record.TriangleCount())
        AllocateCollisionArrays(record);
    bool complete = true;
    complete &= ReadPart(stream, record.vertices.data(), record.vertices.size() * sizeof(float));
    complete &= ReadPart(stream, record.indices.data(), record.indices.size() * sizeof(uint32_t));
    complete &= ReadPart(stream, record.triangleMaterials.data(), record.triangleMaterials.size());
    complete &= ReadPart(stream, record.triangleTags.data(), record.triangleTags.size() * sizeof(int32_t));
    return complete;
}

bool ReadCollisionCache(S_CollisionMeshRecord& record, const char* path, const char* group)
{
    if (!path || !group)
        return false;
    S_ResourceStream holder;
    OpenResourceStream(path, &holder, group);
    if (!holder.stream || holder.stream->size() == 0)
        return false;
    const bool complete = ReadCollisionCacheStream(record, *holder.stream);
    holder.stream->close();
    return complete;
}

bool CheckCollisionRecord(const S_CollisionMeshRecord& record, const char** reason)
{
    const char* why = nullptr;
    if (!record.loaded)
        why = "collision cache missing or short";
    else if (record.TriangleCount() == 0 || record.vertexCount == 0)
        why = "no triangles";
    else if (record.indexCount % 3 != 0)
        why = "index count is not three per triangle";
    else if (record.vertexCount > 0x7FFFFFFFu || record.indexCount > 0x7FFFFFFFu)
        why = "too many vertices or indices";
    else {
        // Non-finite coordinates would poison the collider's tree.
        for (size_t v = 0; v < record.vertices.size() && !why; ++v)
            if ((v & 3) != 3 && !std::isfinite(record.vertices[v]))
                why = "vertex coordinate is not a number";
        for (uint32_t index : record.indices) {
            if (why)
                break;
            if (index >= record.vertexCount) {
                why = "vertex index past the vertices";
                break;
            }
        }
    }
    if (reason)
        *reason = why;
    return why == nullptr;
}

bool LoadCollisionRecord(S_CollisionMeshRecord& record, const char* entityName, const char* group,
                         const char* sceneName)
{
    if (record.loaded)
        record = S_CollisionMeshRecord{};
    Ogre::SceneManager* scene = GetFrameSceneManager();
    if (!scene || !entityName || !scene->hasEntity(entityName))
        return false;
    Ogre::Entity* entity = scene->getEntity(entityName);
    bool strips = false;
    if (entity->getNumSubEntities() > 0) {
        Ogre::RenderOperation operation;
        entity->getSubEntity(0)->getRenderOperation(operation);
        strips = operation.operationType == Ogre::RenderOperation::OT_TRIANGLE_STRIP;
    }
    record.mesh = entity->getMesh().get();
    CountMeshGeometry(record, record.mesh, strips);
    AllocateCollisionArrays(record);
    const std::string path = CollisionCachePath(sceneName, entityName);
    record.loaded = ReadCollisionCache(record, path.c_str(), group);
    return record.loaded;
}

namespace {

// The static mesh of one loaded record, placed at the node's position.
void BuildRecordMesh(S_CollisionMeshRecord& record, const Ogre::Vector3& p, const char* entityName)
{
    using namespace sys::physics;
    if (!g_World)
        return;
    const char* reason = nullptr;
    if (!CheckCollisionRecord(record, &reason)) {
        // A mesh from unfilled or inconsistent arrays would collide with
        // triangles nobody made.
        LogMessage("static collision: no mesh for '%s': %s", entityName, reason);
        return;
    }
    auto* mesh = new S_WorldStaticTriMesh();
    if (!mesh->Build(record.vertices.data(), int(record.vertexCount), record.indices.data(), int(record.indexCount),
                     record.triangleMaterials.data(), record.triangleTags.data(),
                     reinterpret_cast<intptr_t>(record.mesh))) {
        delete mesh;
        return;
    }
    // The node's position relative to its parent, engine Y and Z exchanged.
    S_Matrix34 local = g_IdentityMatrix34;
    local.m[3] = p.x;
    local.m[7] = p.z;
    local.m[11] = p.y;
    mesh->element->SetLocalMatrix(local);
    mesh->element->UpdatePlacement();
    g_World->AddStaticMesh(mesh);
    record.staticMesh = mesh;
}

} // namespace

void BuildStaticCollision(Ogre::SceneNode* node, S_StaticCollision& collision, int& counter)
{
    if (!node)
        return;
    // The children are walked by index: a collision-only child leaves its
    // parent during the walk.
    for (unsigned short i = 0; i < node->numChildren();) {
        auto* child = static_cast<Ogre::SceneNode*>(node->getChild(i));
        if (counter >= 0) {
            ++counter;
            BuildStaticCollision(child, collision, counter);
            ++i;
            continue;
        }
        if (g_CollisionNodeTotal > 0)
            g_OverlayManager.UpdateLoader(kLoaderStageCollision, float(-counter) / float(g_CollisionNodeTotal));
        --counter;

        C_Frame* frame = C_Frame::FromNode(child);
        bool skip = false, collisionOnly = false;
        if (frame && frame->GetType() == FRAME_VISUAL) {
            const uint32_t flags = static_cast<C_Visual*>(frame)->GetVisualFlags();
            skip = (flags & VISUAL_NO_COLLISION) != 0;
            collisionOnly = (flags & VISUAL_COLLISION) != 0;
        }
        bool removed = false;
        // Taken once: a collision-only node moves to the origin after its
        // first entity, and every mesh of it collides where the node stood.
        const Ogre::Vector3 position = child->getPosition();
        if (!skip) {
            for (int o = int(child->numAttachedObjects()) - 1; o >= 0; --o) {
                Ogre::MovableObject* object = child->getAttachedObject(unsigned(o));
                if (object->getMovableType() != "Entity")
                    continue;
                auto* record = new S_CollisionMeshRecord();
                if (!LoadCollisionRecord(*record, object->getName().c_str(), collision.group.c_str(),
                                         collision.sceneName.c_str()) &&
                    !record->mesh)
                    LogMessage("static collision: entity '%s' not found", object->getName().c_str());
                collision.records.push_back(record);
                BuildRecordMesh(*record, position, object->getName().c_str());
                record->frame = frame;
                if (collisionOnly && frame) {
                    if (!frame->IsHidden()) {
                        frame->AddFlags(FRAME_HIDDEN);
                        frame->ApplyVisibility(false);
                    }
                    frame->SetPosition(S_Vector3{});
                    if (!removed && child->getParent()) {
                        child->getParent()->removeChild(child);
                        removed = true;
                    }
                }
            }
        }
        BuildStaticCollision(child, collision, counter);
        if (!removed)
            ++i;
    }
}

void LoadStaticCollision(S_StaticCollision& collision)
{
    g_OverlayManager.UpdateLoader(kLoaderStageCollision, 0.0f);
    Ogre::SceneManager* scene = GetFrameSceneManager();
    if (!scene)
        return;
    int counter = 0;
    BuildStaticCollision(scene->getRootSceneNode(), collision, counter);
    g_CollisionNodeTotal = counter;
    counter = -1;
    BuildStaticCollision(scene->getRootSceneNode(), collision, counter);
}

void ClearCollisionRecords(T_CollisionRecords& records)
{
    for (size_t i = records.size(); i-- > 0;)
        delete records[i];
    records.clear();
}

S_CollisionMeshRecord* FindObjectByFrame(const T_CollisionRecords& records, const C_Frame* frame)
{
    if (!frame)
        return nullptr;
    for (size_t i = records.size(); i-- > 0;)
        if (records[i]->frame == frame)
            return records[i];
    return nullptr;
}

S_CollisionMeshRecord* FindObjectByMesh(const T_CollisionRecords& records, const Ogre::Mesh* mesh)
{
    if (!mesh)
        return nullptr;
    for (size_t i = records.size(); i-- > 0;)
        if (records[i]->mesh == mesh)
            return records[i];
    return nullptr;
}

void SetObjectCollision(const T_CollisionRecords& records, C_Frame* frame, bool on)
{
    using namespace sys::physics;
    if (!frame)
        return;
    S_CollisionMeshRecord* record = FindObjectByFrame(records, frame);
    if (record && record->staticMesh && record->staticMesh->element && g_World) {
        C_RigidBody* body = g_World->Bodies().StaticBody();
        if (on)
            body->AddElement(record->staticMesh->element);
        else
            body->RemoveElement(record->staticMesh->element);
    }
    Ogre::SceneNode* node = frame->GetNode();
    if (!node)
        return;
    for (int i = int(node->numChildren()) - 1; i >= 0; --i) {
        if (C_Frame* child = C_Frame::FromNode(node->getChild(static_cast<unsigned short>(i))))
            SetObjectCollision(records, child, on);
    }
}

// ---- The scene's side ----------------------------------------------------------------------------

void C_Scene::LoadStaticCollision(C_GameWorld& world)
{
    S_StaticCollision collision{collisionRecords, name, GetResourceGroup()};
    ::LoadStaticCollision(collision);
}

void C_Scene::ClearCollisionRecords(C_GameWorld& world) { ::ClearCollisionRecords(collisionRecords); }

S_CollisionMeshRecord* C_Scene::FindObjectByFrame(const C_Frame* frame) const
{
    return ::FindObjectByFrame(collisionRecords, frame);
}

S_CollisionMeshRecord* C_Scene::FindObjectByMesh(const Ogre::Mesh* mesh) const
{
    return ::FindObjectByMesh(collisionRecords, mesh);
}

void C_Scene::SetObjectCollision(C_Frame* frame, bool on) { ::SetObjectCollision(collisionRecords, frame, on); }
