#pragma once
#include "tools/lib/SampleMedia.h"

namespace tooling {

// The sample tyre-name table of the start-up.
extern const char* const kSampleTyreNames[];

// What the start-up reads beyond the packages and folders: the tyre names.
void AddStartupMedia(MediaBuilder& media);

} // namespace tooling
