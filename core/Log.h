#pragma once

// One line in the engine log, prefixed "### KORVANE : " at the critical level.
// A message too long for the line is cut, never overrun.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
