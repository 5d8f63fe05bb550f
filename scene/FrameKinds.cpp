/*
 * Copy and bounds code of the dummy and visual frame kinds: each override copies its own state
 * around the base C_Frame::CopyFrom, and the visual turns its cached box into its first bounds
 * record.
 */
#include "scene/FrameKinds.h"

#include "core/EngineHelpers.h"

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

int C_Dummy::CopyFrom(C_Frame* source, bool deep, C_Frame* root)
{
    if (auto* dummy = dynamic_cast<C_Dummy*>(source))
        m_helperBox = dummy->m_helperBox;
    return C_Frame::CopyFrom(source, deep, root);
}

int C_Visual::CopyFrom(C_Frame* source, bool deep, C_Frame* root)
{
    auto* visual = dynamic_cast<C_Visual*>(source);
    if (!visual)
        return 1;
    if (visual == this)
        return 0;
    ScanSceneEntities(visual->GetNode(), GetNode());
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
    // Example: a box from (-1,-2,-2) to (3,0,4) gives distances 3 and 5, so the radius is 5.
    record.radius = toMinimum > toMaximum ? toMinimum : toMaximum;
}
