// One frame of the sound update over OpenAL's null output: N looping
// positional sounds moving around a listener, more of them than sources for
// N > 16, so the re-sort and the hand-over of sources are part of the cost.
#include "core/Package.h"
#include "core/audio/Sound.h"
#include "game/GameWorld.h"
#include "game/Profiles.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "tools/lib/OsmMedia.h"
#include "tools/lib/PackageWriter.h"
#include "tools/lib/SoundMedia.h"

#include <Ogre.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void BM_SoundFrame(benchmark::State& state)
{
    setenv("ALSOFT_DRIVERS", "null", 0); // never make noise on a developer's machine
    auto engine = std::make_unique<tooling::MediaEngine>();
    Ogre::SceneManager* scene = Ogre::Root::getSingleton().createSceneManager();
    Ogre::MaterialManager::getSingleton().initialise();
    RegisterPackageArchives();
    const std::string path = "/tmp/trakvolt_bench_sound_" + std::to_string(getpid()) + ".dtf";
    {
        const std::string package = tooling::BuildPackage({{"hum.wav", tooling::BuildToneWave(110.0f, 0.25f)}});
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(package.data(), 1, package.size(), f);
        std::fclose(f);
    }
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(path, "Krv", "sound");
    g_ProfilesManager.DeleteAllProfiles();
    g_ProfilesManager.AddProfile(std::make_unique<S_Profile>("player"));
    g_ProfilesManager.SelectProfile("player");

    sys::audio::C_Sound::Init();
    auto* camera = new C_Camera("bench_listener");
    g_GameWorld.scene->camera = camera;

    const int count = static_cast<int>(state.range(0));
    std::vector<sys::audio::C_Sound*> sounds;
    for (int i = 0; i < count; ++i) {
        auto* sound = new sys::audio::C_Sound();
        sound->SetSample("hum");
        sound->Play();
        sounds.push_back(sound);
    }
    int frame = 0;
    for (auto _ : state) {
        // Every sound circles the listener at its own radius and pace.
        const float t = frame * 0.016f;
        for (int i = 0; i < count; ++i) {
            const float radius = 2.0f + i;
            const float angle = t * (0.2f + 0.01f * i) + i;
            sounds[i]->SetPosition(S_Vector3{radius * std::cos(angle), radius * std::sin(angle), 1.0f});
        }
        camera->SetPosition(S_Vector3{std::sin(t) * 10.0f, 0.0f, 2.0f});
        UpdateSounds(0.016f);
        ++frame;
    }
    state.counters["sources"] = static_cast<double>(sys::audio::GetSoundStats().sourcesInUse);

    for (sys::audio::C_Sound* sound : sounds)
        sound->Release();
    g_GameWorld.scene->camera = nullptr;
    camera->Release();
    sys::audio::C_Sound::Shutdown();
    g_ProfilesManager.DeleteAllProfiles();
    Ogre::Root::getSingleton().destroySceneManager(scene);
    engine.reset();
    UnregisterPackageArchives();
    std::remove(path.c_str());
}
BENCHMARK(BM_SoundFrame)->Arg(8)->Arg(16)->Arg(48);

} // namespace
