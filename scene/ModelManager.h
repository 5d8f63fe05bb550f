#pragma once
// The cache of model templates: each model is read once into a hidden
// template frame; placed models copy it. The cache also keeps which template
// frames are animated (so copies follow them), each model's ".bin" entity
// table, and position tracks baked from engine animations.

#include "core/Math.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ogre {
class Animation;
class AnimationStateSet;
} // namespace Ogre

class C_Frame;
class C_Model;

// One cached model.
struct S_ModelData {
    S_ModelData() = default;
    ~S_ModelData();
    S_ModelData(const S_ModelData&) = delete;
    S_ModelData& operator=(const S_ModelData&) = delete;

    struct NodeAnimated {
        C_Frame* templateFrame;
        std::vector<C_Frame*> instances; // frames of copies that follow it
    };
    struct EntityAnimated {
        C_Frame* templateFrame;
        std::vector<std::pair<C_Frame*, Ogre::AnimationStateSet*>> instances;
    };

    C_Model* templateFrame = nullptr; // one reference held
    std::vector<uint8_t> binTable;    // the model's ".bin" entity table
    bool hasBinTable = false;
    std::vector<NodeAnimated> nodeAnimated;
    std::vector<EntityAnimated> entityAnimated;
};

// A key of a baked track: the key frame's translation times its scale.
struct S_BakedKey {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float time = 0.0f; // seconds
};

struct S_BakedTrack {
    const Ogre::Animation* key = nullptr; // the engine animation it was baked from
    std::vector<S_BakedKey> keys;         // ascending time

    // The position at time t, scaled by s (held before the first key and after the last).
    S_Vector3 Sample(float t, float s) const;
    // The last key's position unscaled: the displacement of one whole cycle.
    S_Vector3 GetEndPosition() const;
};

class C_ModelManager {
public:
    static C_ModelManager& Instance();

    // The cached template of a model (lower-cased name), loaded on a miss.
    // Null for a name the cache cannot hold; loading failures are engine
    // exceptions and leave no entry behind.
    C_Model* GetModelFrame(const char* modelName);
    // Makes a fresh copy follow its template's animations.
    void ApplyModelAnimations(C_Model* copy);
    // Per frame: copies follow their templates' node motion; their entities'
    // animation states advance. Hidden frames are skipped.
    static void UpdateAnimations(float seconds);
    // A frame being destroyed leaves every list.
    void RemoveAnimatedFrame(C_Frame* frame);
    // Destroys the scene manager's node animations and every cached model.
    void Clear();

    // The ".bin" table of a cached model (false, and nothing stored, for a
    // model that is not in the cache); a second store replaces the first.
    bool StoreBinTable(size_t size, const char* modelName, const void* bytes);
    const uint8_t* GetBinTable(const char* modelName, size_t* size = nullptr) const;

    size_t ModelCount() const { return m_models.size(); }
    size_t AnimatedModelCount() const { return m_animated.size(); }
    S_ModelData* FindModel(const char* modelName) const;

    // The lower-cased key of a model name; false for a name longer than 127
    // characters (keys are at most 127).
    static bool MakeKey(const char* modelName, std::string& key);

private:
    C_ModelManager() = default;
    ~C_ModelManager();
    void CollectAnimatedFrames(C_Frame* frame, S_ModelData& record);

    std::map<std::string, std::unique_ptr<S_ModelData>> m_models;
    std::vector<S_ModelData*> m_animated; // records with animated frames, in load order
};

// The baked track of an engine animation, baked on first use: the first node
// track's keys become positions and are removed from the engine track.
S_BakedTrack* GetBakedTrack(Ogre::Animation* animation);
// Deletes every baked track (scene unload).
void ClearBakedTracks();
size_t BakedTrackCount();
