#include "scene/Scene.h"

void C_Scene::Update(float seconds) {}
