#include "physics/Cast.h"

namespace sys::physics {

C_CastManager::~C_CastManager() = default;

} // namespace sys::physics
