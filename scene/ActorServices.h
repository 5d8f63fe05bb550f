#pragma once
// What the entity grid and the actor lists need of actor classes that live in
// other subsystems (pedestrians, crash objects, the car, placed sounds). Each
// class installs its entries when it starts; an entry left null does nothing,
// so the grid and the lists work with whichever classes exist (and tests
// install their own).

#include <string>

class C_Entity;
class C_Actor;

// The "sound" element of a sound actor in an actor list.
struct S_ActorSoundSettings {
    std::string file;          // sample name
    float volume = 1.0f;       // base gain (the sound's own default when the attribute is missing)
    float referenceDistance = 1.0f;
    float maxDistance = 10.0f;
    float rolloff = 1.0f;
    float startOffset = 0.0f;  // seconds
    float pauseMin = 0.0f;     // seconds of random pause between plays; both 0: loop
    float pauseMax = 0.0f;
};

struct S_ActorServices {
    // Pedestrians and crash objects (kinds 2 and 5) carry a crash body.
    // Null: the body counts as asleep.
    bool (*isBodyAwake)(C_Entity* entity) = nullptr;
    // Suspends (true) or resumes (false) the body's simulation.
    void (*setBodySuspended)(C_Entity* entity, bool suspend) = nullptr;
    // A pedestrian playing an action animation is not resumed. Null: none plays.
    bool (*isPlayingAction)(C_Entity* human) = nullptr;
    // Advances a pedestrian's animation blend without a full update.
    void (*updateAnimation)(C_Entity* human, float dt) = nullptr;

    // Cars (kind 4): true for the game world's player car while its state
    // flag 0x10 is clear. Null: no car is stepped by the grid.
    bool (*isSteppedCar)(C_Entity* car) = nullptr;

    // Sound actors (kind 7): configures and starts the actor's sound from
    // the list's settings (null: no "sound" element), then places it at the
    // actor's frame.
    void (*configureSound)(C_Actor* actor, const S_ActorSoundSettings* settings) = nullptr;
    // Sets the base gain of the actor's sound.
    void (*setSoundGain)(C_Actor* actor, float gain) = nullptr;
};
extern S_ActorServices g_ActorServices;
