/*
 * Caches model templates keyed by lower-cased name. GetModelFrame loads each model once into a
 * hidden frame, records which template frames carry node tracks or entity animation states, and
 * lists such records in m_animated. ApplyModelAnimations links a placed copy's same-named frames
 * to those records. Each frame, UpdateAnimations copies template node matrices onto those frames
 * and advances their entity states. RemoveAnimatedFrame, reached through the forgetAnimatedFrame
 * hook, drops destroyed frames from every list. Per-model bin tables and position tracks baked
 * from engine animations are kept here too, the tracks in a file-local list.
 */
#include "scene/ModelManager.h"

#include "core/Log.h"
#include "effects/FrameEffects.h"
#include "effects/GfxEffects.h"
#include "game/GameWorld.h"
#include "scene/Scene.h"
#include "scene/Model.h"

#include <Ogre.h>

#include <cctype>

namespace {

// Returns the first scene manager in the root's map, or null when there is no root or no manager.
Ogre::SceneManager* FirstSceneManager()
{
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root || root->getSceneManagers().empty())
        return nullptr;
    return root->getSceneManagers().begin()->second;
}

// Walks backwards, so the back element that fills a removed slot has already been checked. Order
// is not kept. Example: removing a from [a,b,a]: at i=2 the list becomes [a,b]; b is kept; at i=0
// b fills the slot, giving [b].
template <typename List, typename Pred>
void SwapRemoveIf(List& list, Pred pred)
{
    for (size_t i = list.size(); i-- > 0;)
        if (pred(list[i])) {
            list[i] = list.back();
            list.pop_back();
        }
}

// A plain function so it can sit in the g_FrameServices hook; it forwards to the singleton.
void ForgetAnimatedFrame(C_Frame* frame)
{
    C_ModelManager::Instance().RemoveAnimatedFrame(frame);
}

// Owns its tracks through raw pointers; only ClearBakedTracks deletes them.
std::vector<S_BakedTrack*> g_bakedTracks;

} // namespace

S_ModelData::~S_ModelData()
{
    // Drops the one reference the record holds on its template.
    if (templateFrame)
        templateFrame->Release();
}

C_ModelManager& C_ModelManager::Instance()
{
    static C_ModelManager manager;
    return manager;
}

C_ModelManager::~C_ModelManager()
{
    // Program exit: the engine is gone, so the template frames are only
    // forgotten (the game clears the cache before the engine goes).
    for (auto& entry : m_models)
        entry.second->templateFrame = nullptr;
}

// Lower-cases byte by byte through unsigned char so non-ASCII bytes are not negative. Example:
// "Car_01" gives "car_01". The key is still filled when the result is false for being too long.
bool C_ModelManager::MakeKey(const char* modelName, std::string& key)
{
    key.clear();
    if (!modelName)
        return false;
    for (const char* p = modelName; *p; ++p)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return !key.empty() && key.size() <= 127;
}

S_ModelData* C_ModelManager::FindModel(const char* modelName) const
{
    std::string key;
    if (!MakeKey(modelName, key))
        return nullptr;
    auto it = m_models.find(key);
    return it == m_models.end() ? nullptr : it->second.get();
}

// On a hit the cached template is returned without loading. C_Model::Load then copies it into the
// placed frame.
C_Model* C_ModelManager::GetModelFrame(const char* modelName)
{
    std::string key;
    if (!MakeKey(modelName, key)) {
        LogMessage("C_ModelManager: model name '%.200s' is not usable", modelName ? modelName : "");
        return nullptr;
    }
    auto found = m_models.find(key);
    if (found != m_models.end())
        return found->second->templateFrame;

    // The record exists before the load, so if Load throws, the unique_ptr destroys the record and
    // releases the template.
    auto record = std::make_unique<S_ModelData>();
    record->templateFrame = new C_Model();
    // A failed load passes its exception on and leaves nothing in the cache
    // (the record releases the half-built template).
    record->templateFrame->Load(key.c_str(), "model", nullptr, false);

    C_Model* frame = record->templateFrame;
    // Templates stay hidden; the flag is set and applied only when not already hidden.
    if (!frame->IsHidden()) {
        frame->AddFlags(FRAME_HIDDEN);
        frame->ApplyVisibility(false);
    }
    // Refreshes the derived transforms of the template's whole subtree before anything reads them.
    if (Ogre::SceneNode* node = frame->GetNode())
        node->_update(true, false);

    // The raw pointer is taken before the move; the map owns the record from here on.
    S_ModelData* data = record.get();
    m_models.emplace(key, std::move(record));
    CollectAnimatedFrames(frame, *data);
    // Only records with animated frames enter m_animated, the list UpdateAnimations walks.
    if (!data->nodeAnimated.empty() || !data->entityAnimated.empty())
        m_animated.push_back(data);

    SetupLightmapMaterials(frame);
    // The scene's reflections: only while a scene record exists.
    if (g_GameWorld.scene)
        SetReflectionCubeMap(frame, g_GameWorld.scene->skyTextureName.c_str());
    return frame;
}

void C_ModelManager::CollectAnimatedFrames(C_Frame* frame, S_ModelData& record)
{
    // Every node track of every scene-manager animation is matched against this frame's node. Each
    // matching track adds an entry, so one frame can be listed twice. For entities only the first
    // attached object is checked. Children without a frame are skipped together with their
    // subtrees.
    Ogre::SceneNode* node = frame->GetNode();
    if (!node)
        return;
    if (Ogre::SceneManager* sceneManager = FirstSceneManager()) {
        for (const auto& entry : sceneManager->getAnimations())
            for (const auto& track : entry.second->_getNodeTrackList())
                if (track.second->getAssociatedNode() == node)
                    record.nodeAnimated.push_back({frame, {}});
    }
    const auto& objects = node->getAttachedObjects();
    if (!objects.empty() && objects.front()->getMovableType() == "Entity") {
        Ogre::AnimationStateSet* states = static_cast<Ogre::Entity*>(objects.front())->getAllAnimationStates();
        if (states && !states->getAnimationStates().empty())
            record.entityAnimated.push_back({frame, {}});
    }
    const auto& children = node->getChildren();
    for (size_t i = children.size(); i-- > 0;)
        if (C_Frame* child = C_Frame::FromNode(children[i]))
            CollectAnimatedFrames(child, record);
}

void C_ModelManager::ApplyModelAnimations(C_Model* copy)
{
    if (!copy)
        return;
    // The record is found by the copy's file name, which C_OSM::CopyFrom carries over from the
    // template.
    S_ModelData* record = FindModel(copy->GetFileName());
    if (!record)
        return;
    // The destroy hook is installed only once some copied model has animated frames.
    if (!record->nodeAnimated.empty() || !record->entityAnimated.empty())
        g_FrameServices.forgetAnimatedFrame = ForgetAnimatedFrame;

    for (size_t i = record->nodeAnimated.size(); i-- > 0;) {
        S_ModelData::NodeAnimated& animated = record->nodeAnimated[i];
        // Each template frame is matched in the copy by name, searching recursively.
        C_Frame* frame = copy->FindChild(animated.templateFrame->GetName(), FIND_RECURSIVE);
        if (!frame)
            continue; // the copy lacks that frame: nothing follows
        frame->AddFlags(FRAME_ANIMATED);
        animated.instances.push_back(frame);
    }
    for (size_t i = record->entityAnimated.size(); i-- > 0;) {
        S_ModelData::EntityAnimated& animated = record->entityAnimated[i];
        C_Frame* frame = copy->FindChild(animated.templateFrame->GetName(), FIND_RECURSIVE);
        Ogre::SceneNode* node = frame ? frame->GetNode() : nullptr;
        // Only a frame whose first attached object is an entity is linked, the same test
        // CollectAnimatedFrames applies.
        if (!node || node->getAttachedObjects().empty() ||
            node->getAttachedObjects().front()->getMovableType() != "Entity")
            continue;
        Ogre::AnimationStateSet* states =
            static_cast<Ogre::Entity*>(node->getAttachedObjects().front())->getAllAnimationStates();
        if (!states)
            continue;
        frame->AddFlags(FRAME_ANIMATED);
        animated.instances.push_back({frame, states});
        // A model with a single animation plays it in every copy.
        if (states->getAnimationStates().size() == 1)
            states->getAnimationStates().begin()->second->setEnabled(true);
    }
}

void C_ModelManager::UpdateAnimations(float seconds)
{
    // A static method, so it reaches the records through the singleton.
    C_ModelManager& self = Instance();
    for (size_t m = self.m_animated.size(); m-- > 0;) {
        S_ModelData& record = *self.m_animated[m];
        for (size_t i = record.nodeAnimated.size(); i-- > 0;) {
            S_ModelData::NodeAnimated& animated = record.nodeAnimated[i];
            for (size_t k = animated.instances.size(); k-- > 0;) {
                C_Frame* instance = animated.instances[k];
                // Node motion is the template's matrix copied onto each visible instance, so
                // templates must be animated for copies to move.
                if (!instance->IsHidden())
                    instance->SetMatrix(animated.templateFrame->GetMatrix());
            }
        }
        for (size_t i = record.entityAnimated.size(); i-- > 0;) {
            S_ModelData::EntityAnimated& animated = record.entityAnimated[i];
            for (size_t k = animated.instances.size(); k-- > 0;) {
                C_Frame* instance = animated.instances[k].first;
                C_Frame* parent = instance->GetParent();
                // Only the instance and its direct parent are tested; hidden ancestors further up
                // do not stop the update.
                if (instance->IsHidden() || (parent && parent->IsHidden()))
                    continue;
                for (const auto& state : animated.instances[k].second->getAnimationStates())
                    if (state.second->getEnabled() && !state.second->hasEnded())
                        state.second->addTime(seconds);
            }
        }
    }
}

void C_ModelManager::RemoveAnimatedFrame(C_Frame* frame)
{
    // Scans every cached record, not only those in m_animated. Instance order may change through
    // the swap removal.
    for (auto& entry : m_models) {
        for (S_ModelData::NodeAnimated& animated : entry.second->nodeAnimated)
            SwapRemoveIf(animated.instances, [frame](C_Frame* f) { return f == frame; });
        for (S_ModelData::EntityAnimated& animated : entry.second->entityAnimated)
            SwapRemoveIf(animated.instances, [frame](const auto& p) { return p.first == frame; });
    }
}

void C_ModelManager::Clear()
{
    if (Ogre::SceneManager* sceneManager = FirstSceneManager()) {
        // Names are gathered first so that destroying animations does not disturb the map being
        // iterated. Every animation of the scene manager goes, not only those from models.
        std::vector<std::string> names;
        for (const auto& entry : sceneManager->getAnimations())
            names.push_back(entry.first);
        for (const std::string& name : names) {
            sceneManager->getAnimation(name)->destroyAllNodeTracks();
            sceneManager->destroyAnimation(name);
        }
    }
    // m_animated points into the records, so it is emptied before m_models destroys them.
    m_animated.clear();
    m_models.clear();
}

bool C_ModelManager::StoreBinTable(size_t size, const char* modelName, const void* bytes)
{
    S_ModelData* record = FindModel(modelName);
    // Null bytes with size 0 are allowed: that stores an empty table and still sets hasBinTable.
    if (!record || (!bytes && size > 0)) {
        LogMessage("C_ModelManager: no cached model '%.200s' to keep a table for", modelName ? modelName : "");
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    record->binTable.assign(p, p + size);
    record->hasBinTable = true;
    return true;
}

const uint8_t* C_ModelManager::GetBinTable(const char* modelName, size_t* size) const
{
    S_ModelData* record = FindModel(modelName);
    if (!record || !record->hasBinTable)
        return nullptr;
    if (size)
        *size = record->binTable.size();
    // A stored but empty table returns this static byte with size 0, so a non-null result always
    // means a table was stored. The pointer lasts until the next store or Clear.
    static const uint8_t empty = 0;
    return record->binTable.empty() ? &empty : record->binTable.data();
}

// ---- Baked tracks --------------------------------------------------------------

S_Vector3 S_BakedTrack::Sample(float t, float s) const
{
    const size_t n = keys.size();
    if (n == 0)
        return S_Vector3{};
    // Searches backwards for the last key with time <= t. With key times 0, 1 and 2: t=1.5 gives
    // i=1 and f=0.5, halfway between keys 1 and 2. t=-1 wraps i past zero, giving the first key.
    // t=5 stops at i=2, the last key.
    size_t i = n;
    while (i-- > 0)
        if (!(keys[i].time > t))
            break;
    if (i == static_cast<size_t>(-1))
        return S_Vector3{keys[0].x * s, keys[0].y * s, keys[0].z * s};
    if (i == n - 1)
        return S_Vector3{keys[i].x * s, keys[i].y * s, keys[i].z * s};
    const S_BakedKey& a = keys[i];
    const S_BakedKey& b = keys[i + 1];
    const float span = b.time - a.time;
    // Two keys with the same time give f=0, taking the earlier key.
    const float f = span > 0.0f ? (t - a.time) / span : 0.0f;
    return S_Vector3{(a.x + (b.x - a.x) * f) * s, (a.y + (b.y - a.y) * f) * s, (a.z + (b.z - a.z) * f) * s};
}

S_Vector3 S_BakedTrack::GetEndPosition() const
{
    // An empty track gives the zero vector.
    if (keys.empty())
        return S_Vector3{};
    return S_Vector3{keys.back().x, keys.back().y, keys.back().z};
}

S_BakedTrack* GetBakedTrack(Ogre::Animation* animation)
{
    // Searched newest first. A null animation also gets an empty track, which is cached.
    for (size_t i = g_bakedTracks.size(); i-- > 0;)
        if (g_bakedTracks[i]->key == animation)
            return g_bakedTracks[i];
    auto* track = new S_BakedTrack();
    track->key = animation;
    if (animation && animation->getNumNodeTracks() > 0) {
        // Only the first node track in the track map's order is baked. Each key's translation is
        // multiplied by its scale component by component.
        Ogre::NodeAnimationTrack* source = animation->_getNodeTrackList().begin()->second;
        for (unsigned short k = 0; k < source->getNumKeyFrames(); ++k) {
            Ogre::TransformKeyFrame* frame = source->getNodeKeyFrame(k);
            const Ogre::Vector3 p = frame->getTranslate() * frame->getScale();
            track->keys.push_back(S_BakedKey{p.x, p.y, p.z, frame->getTime()});
        }
        // The caller moves the node itself from now on.
        source->removeAllKeyFrames();
    }
    g_bakedTracks.push_back(track);
    return track;
}

void ClearBakedTracks()
{
    for (S_BakedTrack* track : g_bakedTracks)
        delete track;
    // Returned track pointers become dangling after this.
    g_bakedTracks.clear();
}

size_t BakedTrackCount()
{
    return g_bakedTracks.size();
}
