#pragma once

namespace platform {

// True while a Shift key is held, asked of the X server directly (the input
// library is not running yet when start-up asks). False without a display.
bool IsShiftHeld();

// Tests replace the query; pass nullptr to restore the real one.
using ShiftQuery = bool (*)();
void SetShiftQuery(ShiftQuery query);

} // namespace platform
