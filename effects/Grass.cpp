/*
 * One shared manager lives in a function-local static. Create only records the name, and Destroy
 * clears it and the block count.
 */
#include "effects/Grass.h"

void C_GrassManager::Create(const char* name)
{
    m_name = name ? name : "";
}

void C_GrassManager::Destroy()
{
    m_name.clear();
    m_blocks = 0;
}

void C_GrassManager::Update(const float position[2], const float direction[2]) {}

C_GrassManager* GetGrassManager()
{
    static C_GrassManager manager;
    return &manager;
}
