#include "core/ModelProps.h"

namespace ModelProps {
void Clear() {}
} // namespace ModelProps
