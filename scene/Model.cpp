/*
 * Implements placed-model operations. Load fetches the model manager's cached template frame and
 * deep-copies it into this frame. It then links the copy to the template's animations and
 * registers it for lightmapping. The bounding box is cached behind a flag bit, and animation
 * states are found by a depth-first search of the node tree.
 */
#include "scene/Model.h"

#include "effects/FrameEffects.h"
#include "scene/ModelManager.h"

#include <Ogre.h>

namespace {

// Depth-first search: this node's entities are checked first, in attachment order, then each child
// subtree. Returns the first entity that has at least one animation state.
Ogre::AnimationStateSet* FirstAnimatedEntity(Ogre::SceneNode* node)
{
    if (!node)
        return nullptr;
    for (Ogre::MovableObject* object : node->getAttachedObjects()) {
        if (object->getMovableType() != "Entity")
            continue;
        Ogre::AnimationStateSet* states = static_cast<Ogre::Entity*>(object)->getAllAnimationStates();
        if (states && states->getAnimationStates().size() > 0)
            return states;
    }
    for (Ogre::Node* child : node->getChildren())
        if (Ogre::AnimationStateSet* states = FirstAnimatedEntity(static_cast<Ogre::SceneNode*>(child)))
            return states;
    return nullptr;
}

} // namespace

int C_Model::Load(const char* modelName)
{
    C_Model* source = C_ModelManager::Instance().GetModelFrame(modelName);
    if (!source)
        return 1;
    SetName(modelName);
    CopyFrom(source, true, this);
    C_ModelManager::Instance().ApplyModelAnimations(this);
    RegisterLightmappedModel(this);
    return 0;
}

const S_BoundingBox& C_Model::GetBoundingBox(bool useCache)
{
    // BOX_COMPUTED marks the cached box as valid. Passing false for useCache recomputes and
    // refreshes the cache anyway. The box is reset first so old contents cannot widen it.
    if (!(m_modelFlags & BOX_COMPUTED) || !useCache) {
        m_modelFlags |= BOX_COMPUTED;
        m_modelBox.Reset();
        ComputeBoundingBox(m_modelBox, S_Matrix34{});
    }
    return m_modelBox;
}

bool C_Model::GetModelBoundingBox(S_BoundingBox& box)
{
    // Always succeeds, using the cached box when there is one.
    box = GetBoundingBox(true);
    return true;
}

Ogre::AnimationStateSet* C_Model::GetAnimationStates() const
{
    return FirstAnimatedEntity(GetNode());
}
