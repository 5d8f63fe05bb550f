#pragma once
// Every game object of a scene (player, cars, AI drivers, pedestrians, crash
// objects, helper markers, placed sounds) is an entity and, through it, an
// actor with a frame, a name and an activation radius. Also here: the global
// lists of live entities, deferred destruction while a scene runs, actors by
// name, and the entity-class registry that gives each kind a fixed-size
// ".bin" record loaded on demand.

#include "core/HashedName.h"
#include "core/Math.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class C_Frame;
namespace Ogre {
class DataStream;
}

enum E_EntityKind : int {
    ENTITY_HUMAN = 2,        // pedestrian
    ENTITY_PLAYER = 3,
    ENTITY_CAR = 4,
    ENTITY_CRASH_OBJECT = 5,
    ENTITY_HELPER = 6,
    ENTITY_SOUND = 7,
    ENTITY_AI = 8,
};

// A kind's ".bin" record as the entity receives it: a view into the model
// cache, which owns the bytes. The record's layout belongs to the receiving
// class; it reads its fields little-endian through the accessors, which
// answer the default for a field that lies past the end of the record (a
// model's cached record may have been read for another, smaller kind).
struct S_EntityBinTable {
    const uint8_t* bytes = nullptr;
    size_t size = 0;

    bool Has(size_t offset, size_t length) const { return bytes && offset <= size && length <= size - offset; }
    uint8_t GetU8(size_t offset, uint8_t fallback = 0) const;
    uint16_t GetU16(size_t offset, uint16_t fallback = 0) const;
    uint32_t GetU32(size_t offset, uint32_t fallback = 0) const;
    int32_t GetI32(size_t offset, int32_t fallback = 0) const;
    float GetFloat(size_t offset, float fallback = 0.0f) const;
};

class C_Entity {
public:
    // Inactive, appended to EntityList and to the entity grid's element list.
    C_Entity();
    // Leaves EntityList (the last entry moves into its slot), the grid and
    // the grid's update queue.
    virtual ~C_Entity();
    C_Entity(const C_Entity&) = delete;
    C_Entity& operator=(const C_Entity&) = delete;

    // Receives the kind's ".bin" record. The car, crash objects and
    // pedestrians keep it and answer true; the other actors answer false.
    virtual bool SetBinTable(const S_EntityBinTable& table) = 0;
    virtual void Think(float dt) = 0;
    virtual void Update(float dt) = 0;
    // Subclasses build and tear down their scene and physics parts here.
    virtual void Activate() { m_active = 1; }
    virtual void Deactivate() { m_active = 0; }

    int GetKind() const { return m_kind; }
    bool IsActive() const { return m_active != 0; }

    // While the game world's running flag is set, queues the entity for
    // FlushDestroyedEntities and returns; otherwise deactivates it when
    // active and deletes it. Call once per entity.
    static void Destroy(C_Entity* entity);

protected:
    int m_kind = 0; // set by the subclass constructor
    uint8_t m_active = 0;
};

class C_Actor : public C_Entity {
public:
    C_Actor() = default;
    // Releases the frame and leaves ActorsByName.
    ~C_Actor() override;

    void Think(float dt) override {}
    // The frame's position in game axes (derived when the frame's world bit
    // is set); (0, 0, 0) without a frame.
    virtual void GetPosition(S_Vector3& out) const;
    // Puts the actor back in its initial state (the car overrides it).
    virtual void Reset() {}
    // Takes a reference on frame (null: none), releases the old one and sets
    // the squared activation radius from the frame's cached box.
    virtual void SetFrame(C_Frame* frame);
    virtual C_Frame* GetFrame() const { return m_frame; }
    // Physics on and off (the car and the crash object override them).
    virtual void PhysicsOn() {}
    virtual void PhysicsOff() {}

    // Leaves ActorsByName under the old name and, for a text that is not
    // null, is stored under the new one (replacing any other actor there).
    void SetName(const char* text);
    const S_HashedName& GetName() const { return m_name; }
    float GetActivationRadiusSquared() const { return m_radiusSquared; }

private:
    C_Frame* m_frame = nullptr; // one reference held
    S_HashedName m_name;
    float m_radiusSquared = 0.0f;
};

// The global lists are never destroyed: entities owned by other globals may
// leave them at exit.
// Every live entity, in construction order except that a removal moves the
// last entry into the freed slot.
extern std::vector<C_Entity*>& EntityList;
// Entities whose destruction waits for FlushDestroyedEntities.
extern std::vector<C_Entity*>& PendingDestroyList;
// Actors by the hash of their name.
extern std::map<uint32_t, C_Actor*>& ActorsByName;

// The actor stored under the hash of name, or null.
C_Actor* FindActorByName(uint32_t nameHash);
inline C_Actor* FindActorByName(const char* name) { return FindActorByName(HashName(name)); }

// Destroys the pending entities from the last to the first (deactivating the
// active ones first) and empties the list.
void FlushDestroyedEntities();

// An entity class: its name, its kind and the size of its ".bin" record.
struct S_EntityClassInfo {
    const char* className;
    int kind;
    int recordSize;
};

// The published entity classes.
extern std::vector<S_EntityClassInfo*>& EntityClassList;

// With a registration: appends it to the registration list (the static
// registrations do this before program entry). With null (once, at start-up):
// publishes the registration list as the list of known entity classes.
// No ".bin" table is read here.
void LoadEntityTables(S_EntityClassInfo* registration);

// Hands the entity the ".bin" record of its kind for the model name: from the
// model cache, else read from "<name>.bin" in group "table" and kept in the
// cache (which needs the model to be cached already). Nothing happens for a
// kind without a registration. A missing or short table ends the program
// after the log line "entity '<name>' without bin table".
void LoadEntityBinTable(C_Entity* entity, const char* name);

// Reads one record of exactly size bytes from the start of a stream. False
// (and out empty) when the stream holds fewer bytes.
bool ReadEntityBinRecord(Ogre::DataStream& stream, size_t size, std::vector<uint8_t>& out);

// Test seam: how a missing ".bin" table ends the program (by default the
// process exits with status -1 at once, skipping exit handlers, since the
// engine objects are still alive). A replacement that returns leaves the
// entity without a table.
using EntityFatalExit = void (*)(int status);
void SetEntityFatalExit(EntityFatalExit handler);
