#include "scene/ModelManager.h"

void C_ModelManager::UpdateAnimations(float seconds) {}
