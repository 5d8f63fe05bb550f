#pragma once
// Persistent rays that game code re-aims and fires against the world.
#include "core/Math.h"

#include <ode/ode.h>

#include <cstdint>
#include <vector>

namespace sys::physics {

class C_CastManager {
public:
    C_CastManager() = default;
    ~C_CastManager();
    C_CastManager(const C_CastManager&) = delete;
    C_CastManager& operator=(const C_CastManager&) = delete;
};

} // namespace sys::physics
