#include "scene/Entity.h"

void LoadEntityTables(S_EntityClassInfo* registration) {}
