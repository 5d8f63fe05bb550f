#pragma once

// The cache of per-model property tables.
namespace ModelProps {
// Empties the cache.
void Clear();
} // namespace ModelProps
