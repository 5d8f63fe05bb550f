#pragma once
// An actor list: the actors a scene places from an XML file (pedestrians,
// crash objects, helper markers, placed sounds), each with its type, model,
// name, position, rotation and, for sounds, sound settings. The list owns its
// actors; the game world rebuilds the entity grid after loading one.
//
// File layout: the root's "actor" children, each with the attributes "type"
// (required: the actor factory's type name), "model" (the model frame and the
// ".bin" table name) and "IDEx" (the actor's name), and the child elements
// "position" (x, y, z), "rotation" (w, x, y, z) and, for sound actors,
// "sound" (file, volume, ref, max, rolloff, shift, rnd_pause_min,
// rnd_pause_max). Names are matched without regard to case.

#include <cstdint>
#include <string>
#include <vector>

class C_Actor;
class C_Frame;
class TiXmlElement;

class C_ActorList {
public:
    // Loads the file of that name and the same name with its first ".xml"
    // and what follows replaced by "_sound.xml", from the resource group of
    // the loaded scene's root frame; model frames hang under that frame.
    explicit C_ActorList(const char* name);
    // The same from a given group, model frames under sceneRoot (null: they
    // stay unattached).
    C_ActorList(const char* name, const std::string& group, C_Frame* sceneRoot);
    // Deactivates the list, destroys its actors from the last to the first
    // (queued while a scene runs) and destroys whatever is queued.
    ~C_ActorList();
    C_ActorList(const C_ActorList&) = delete;
    C_ActorList& operator=(const C_ActorList&) = delete;

    // Activates the inactive actors from the last to the first; the random
    // generator is reseeded after each car. Nothing when already active.
    void Activate();
    // Deactivates the active actors from the last to the first. Nothing when inactive.
    void Deactivate();
    // The base gain of every sound actor's sound.
    void SetSoundLevel(float level);

    const std::string& GetName() const { return m_name; }
    const std::vector<C_Actor*>& GetActors() const { return m_actors; }
    bool IsActive() const { return m_active != 0; }

    // Appends the actors of one file (nothing when it cannot be loaded).
    void LoadActorFile(const char* fileName, const std::string& group, C_Frame* sceneRoot);
    // Appends the actors described under root.
    void LoadActors(const TiXmlElement* root, C_Frame* sceneRoot);

private:
    void LoadActor(const TiXmlElement* element, C_Frame* sceneRoot);

    std::vector<C_Actor*> m_actors; // owned
    std::string m_name;
    uint8_t m_active = 0;
};

// The companion sound list of an actor list name: its first ".xml" and what
// follows replaced by "_sound.xml"; empty when the name has no ".xml".
std::string SoundListName(const std::string& name);

// Seeds the game's random generator with the milliseconds of the current time
// plus a running offset, then raises the offset by 345.
void SeedRandom();
