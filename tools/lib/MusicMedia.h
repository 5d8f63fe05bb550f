#pragma once
#include "tools/lib/SampleMedia.h"

#include <string>
#include <vector>

namespace tooling {

// A track of our own: the notes (Hz, each an equal share of the length, 0 a
// rest) as soft sine tones, encoded in memory with libsndfile. Format "wav",
// "flac", "ogg" (Vorbis), "opus" or "mp3". Empty when the encoder refuses.
std::string SynthesiseToneTrack(const std::string& format, int sampleRate, int channels, float seconds,
                                const std::vector<float>& notes);

// The play list "music.xml" (table package), two synthesised tracks (sound
// package) and their captions ("texts/texts_music.xml").
void AddMusicMedia(MediaBuilder& media);

} // namespace tooling
