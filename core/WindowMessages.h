#pragma once

namespace Ogre {
class RenderWindow;
}

// Handles the window-system messages of the game window: a close request
// (the desktop's close button) closes the window, which ends the render loop
// at the next tick; moves and resizes reach the engine; mapping, visibility
// and focus changes set the window's visible and active states.
void PumpWindowMessages(Ogre::RenderWindow* window);
