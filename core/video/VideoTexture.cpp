#include "core/video/VideoTexture.h"

void UpdateVideoTextures() {}
void DeleteVideoTextures() {}
void DestroyFullScreenVideo() {}
