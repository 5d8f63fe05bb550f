/*
 * Implements the entity grid's callbacks on actors and the game frame's use of the grid. Positions
 * come from the actor's frame. SetElementActive picks the reaction by kind: pedestrians and crash
 * objects are shown, hidden, woken or suspended by distance and body state, while cars and AI
 * drivers are stepped. Stepped elements go into EntityUpdateQueue, and AfterUpdate runs their
 * Update once the pass is over. The optional hooks in g_ActorServices count as false or do nothing
 * when unset.
 */
#include "scene/EntityGrid.h"

#include "scene/Entity.h"
#include "scene/Frame.h"

S_ActorServices g_ActorServices;

std::vector<C_Entity*>& EntityUpdateQueue = *new std::vector<C_Entity*>();

C_EntityBlockManager& GetEntityGrid()
{
    // Allocated once and never deleted, so entities destroyed during exit can still leave the
    // grid.
    static auto* grid = new C_EntityBlockManager();
    return *grid;
}

void C_EntityBlockManager::GetElementPosition(S_Vector3& out, C_Entity* element)
{
    // Relies on every element filed in this grid being a C_Actor.
    static_cast<C_Actor*>(element)->GetPosition(out);
}

void C_EntityBlockManager::OnElementInRange(C_Entity* element, float distanceSquared)
{
    SetElementActive(element, true, distanceSquared);
}

bool C_EntityBlockManager::OnElementOutOfRange(C_Entity* element)
{
    // 10000 is never below the wake distance of 225, so an out-of-range element never takes the
    // wake branch.
    return SetElementActive(element, false, kEntityOutOfRangeDistanceSquared);
}

bool C_EntityBlockManager::IsMovingElement(C_Entity* element)
{
    return element->GetKind() == ENTITY_CAR || element->GetKind() == ENTITY_AI;
}

namespace {

void Show(C_Frame* frame)
{
    if (frame && frame->IsHidden())
        frame->SetVisible(true);
}

void Hide(C_Frame* frame)
{
    if (frame && !frame->IsHidden())
        frame->SetVisible(false);
}

bool IsBodyAwake(C_Entity* entity)
{
    return g_ActorServices.isBodyAwake && g_ActorServices.isBodyAwake(entity);
}

void SetBodySuspended(C_Entity* entity, bool suspend)
{
    if (g_ActorServices.setBodySuspended)
        g_ActorServices.setBodySuspended(entity, suspend);
}

} // namespace

bool C_EntityBlockManager::SetElementActive(C_Entity* element, bool inRange, float distanceSquared)
{
    auto* actor = static_cast<C_Actor*>(element);
    switch (element->GetKind()) {
    case ENTITY_HUMAN:
    case ENTITY_CRASH_OBJECT: {
        const bool human = element->GetKind() == ENTITY_HUMAN;
        C_Frame* frame = actor->GetFrame();
        // Example: an element 10 units away gives 100 < 225, so it is shown and its body released,
        // unless it is a pedestrian that is playing an action.
        if (distanceSquared < kEntityWakeDistanceSquared) {
            Show(frame);
            const bool acting = human && g_ActorServices.isPlayingAction && g_ActorServices.isPlayingAction(element);
            if (!acting)
                SetBodySuspended(element, false);
        } else if (inRange && IsBodyAwake(element)) {
            Show(frame);
        } else {
            // Suspended elements are not stepped or queued. Returning true lets their cell count
            // as fully out.
            SetBodySuspended(element, true);
            if (!inRange) {
                Hide(frame);
            } else {
                Show(frame);
                if (human && g_ActorServices.updateAnimation)
                    g_ActorServices.updateAnimation(element, m_timeStep);
            }
            return true;
        }
        actor->Think(m_timeStep);
        EntityUpdateQueue.push_back(element);
        return true;
    }
    case ENTITY_CAR:
        // A car the hook does not report as stepped is neither thought nor queued. Out of range,
        // both cars and AI return false, so their list never settles as fully out.
        if (g_ActorServices.isSteppedCar && g_ActorServices.isSteppedCar(element)) {
            actor->Think(m_timeStep);
            EntityUpdateQueue.push_back(element);
        }
        return inRange;
    case ENTITY_AI:
        actor->Think(m_timeStep);
        EntityUpdateQueue.push_back(element);
        return inRange;
    default:
        return true;
    }
}

void C_EntityBlockManager::AfterUpdate()
{
    // Walked by index: an entity deleted meanwhile leaves an empty entry.
    for (size_t i = EntityUpdateQueue.size(); i-- > 0;)
        if (C_Entity* entity = EntityUpdateQueue[i])
            entity->Update(m_timeStep);
    // Emptied so the next pass starts a fresh queue.
    EntityUpdateQueue.clear();
}

void UpdateEntityGrid(float seconds, const S_Vector3& viewer, float range)
{
    C_EntityBlockManager& grid = GetEntityGrid();
    grid.SetTimeStep(seconds);
    grid.Update(viewer, range);
    grid.AfterUpdate();
    // Destruction runs last, after the queue has been walked and cleared.
    FlushDestroyedEntities();
}
