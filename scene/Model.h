#pragma once
// A placed model: a copy of the model's cached template frame tree (cars,
// wheels, pedestrians, crash objects, helpers).

#include "scene/OSM.h"

namespace Ogre {
class AnimationStateSet;
}

class C_Model : public C_OSM {
public:
    // No node of its own yet: a new unnamed node, kind 2.
    C_Model() : C_OSM(static_cast<Ogre::SceneNode*>(nullptr), FRAME_MODEL) {}
    // Over a new node of that name.
    explicit C_Model(const char* name) : C_OSM(name) {}

    // Copies the cached template of the model (loading it on first use) into
    // this frame. 0 on success, 1 when the model cannot be had; loading
    // failures are engine exceptions.
    int Load(const char* modelName);
    using C_OSM::Load;

    // The model's box over its subtree, computed once unless useCache is false.
    using C_Frame::GetBoundingBox;
    const S_BoundingBox& GetBoundingBox(bool useCache);
    bool GetModelBoundingBox(S_BoundingBox& box) override;

    // The animation states of the model's first animated entity, or null.
    Ogre::AnimationStateSet* GetAnimationStates() const;

protected:
    ~C_Model() override = default;

private:
    static constexpr uint32_t BOX_COMPUTED = 0x1;
    S_BoundingBox m_modelBox;
    uint32_t m_modelFlags = 0;
    [[maybe_unused]] uint32_t m_word = 0; // kept for the record layout; nothing reads it
};
