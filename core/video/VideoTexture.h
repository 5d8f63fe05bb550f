#pragma once
// Video files played into a texture on a material's first texture unit (menu
// backgrounds). Files are named relative to "../media/video/".
#include <memory>
#include <string>
#include <vector>

class C_DXShow;

// One playing video. A record joins the video list when it is made and leaves
// it (the last entry moved into its place) when it is destroyed.
struct S_VideoTexture {
    S_VideoTexture();
    ~S_VideoTexture();
    S_VideoTexture(const S_VideoTexture&) = delete;
    S_VideoTexture& operator=(const S_VideoTexture&) = delete;

    std::unique_ptr<C_DXShow> player; // null when the file could not be opened
    std::string file;                 // as given, relative to "../media/video/"
    std::string material;             // the material that shows the video
    bool loop = false;                // restart at the end
};

// Every video record, in creation order.
extern std::vector<S_VideoTexture*> g_VideoTextures;
// The record PlayVideoTexture manages, or null.
extern S_VideoTexture* g_CurrentVideo;

// Null file: stops and destroys the current video. A file: does nothing when
// the current video plays that file already (names compared ignoring case);
// otherwise replaces the current video with a new one playing the file.
void PlayVideoTexture(const char* file, const char* material, bool loop);
// Stops what the record played, opens "../media/video/" + file and, when that
// works, runs it and shows its texture on the material's first texture unit.
void StartVideoTexture(S_VideoTexture& video, const char* file, const char* material, bool loop);
// Destroys the record's player and clears the material's first texture unit.
void StopVideoTexture(S_VideoTexture& video);
// Per frame: writes the due frame into the texture and restarts a looping
// video that has ended.
void UpdateVideoTexture(S_VideoTexture& video);

// Per frame, after the frame callback: updates every video texture, from the last to the first.
void UpdateVideoTextures();
// End of the program: deletes every video texture, from the last to the first.
void DeleteVideoTextures();
// End of the program: stops and deletes the current video when one exists.
void DestroyFullScreenVideo();
