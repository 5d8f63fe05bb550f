#pragma once

// Runs the whole game: engine start-up, the ordered loading of the global
// tables, the render loop and the shutdown. Returns the process exit status.
int RunApplication();
