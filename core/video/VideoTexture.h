#pragma once

// Video files played into textures (menu backgrounds).

// Per frame, after the frame callback: updates every video texture, from the last to the first.
void UpdateVideoTextures();
// End of the program: deletes every video texture, from the last to the first.
void DeleteVideoTextures();
// End of the program: stops and deletes the full-screen video player when one exists.
void DestroyFullScreenVideo();
