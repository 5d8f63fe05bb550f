#include "scene/FrameKinds.h"

#include "core/Resources.h"

#include <OgreEntity.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

int C_Dummy::CopyFrom(C_Frame* source, bool deep, C_Frame* root)
{
    if (auto* dummy = dynamic_cast<C_Dummy*>(source))
        m_helperBox = dummy->m_helperBox;
    return C_Frame::CopyFrom(source, deep, root);
}

void CopyNodeEntities(Ogre::SceneNode* source, Ogre::SceneNode* target)
{
    if (!source || !target)
        return;
    // Listed first: attaching to target must not disturb the walk when
    // source and target are related.
    std::vector<Ogre::Entity*> entities;
    for (Ogre::MovableObject* object : source->getAttachedObjects())
        if (object->getMovableType() == "Entity")
            entities.push_back(static_cast<Ogre::Entity*>(object));
    for (Ogre::Entity* entity : entities) {
        Ogre::SceneManager* sceneManager = entity->_getManager();
        Ogre::Entity* copy = sceneManager->createEntity(MakeUniqueName(), entity->getMesh());
        target->attachObject(copy);
        copy->setRenderQueueGroup(entity->getRenderQueueGroup());
    }
}

int C_Visual::CopyFrom(C_Frame* source, bool deep, C_Frame* root)
{
    auto* visual = dynamic_cast<C_Visual*>(source);
    if (!visual)
        return 1;
    CopyNodeEntities(visual->GetNode(), GetNode());
    C_Frame::CopyFrom(source, deep, root);
    m_visualFlags |= visual->m_visualFlags;
    return 0;
}

void C_Visual::UpdateBoundingRadius()
{
    const S_BoundingBox& box = GetCachedBoundingBox();
    S_BoundsRecord& record = m_bounds[0];
    record.minimum = box.minimum;
    record.maximum = box.maximum;
    float toMinimum = VectorLength(box.minimum);
    float toMaximum = VectorLength(box.maximum);
    record.radius = toMinimum > toMaximum ? toMinimum : toMaximum;
}
