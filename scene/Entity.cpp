#include "scene/Entity.h"

#include "core/Log.h"
#include "core/Resources.h"
#include "game/GameWorld.h"
#include "scene/EntityGrid.h"
#include "scene/Frame.h"
#include "scene/ModelManager.h"

#include <OgreDataStream.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

std::vector<C_Entity*>& EntityList = *new std::vector<C_Entity*>();
std::vector<C_Entity*>& PendingDestroyList = *new std::vector<C_Entity*>();
std::map<uint32_t, C_Actor*>& ActorsByName = *new std::map<uint32_t, C_Actor*>();
std::vector<S_EntityClassInfo*>& EntityClassList = *new std::vector<S_EntityClassInfo*>();

namespace {

// Filled by the static registrations before program entry.
std::vector<S_EntityClassInfo*>& RegistrationList()
{
    static auto* list = new std::vector<S_EntityClassInfo*>();
    return *list;
}

// Registers a class before program entry.
struct S_EntityClassRegistration {
    explicit S_EntityClassRegistration(S_EntityClassInfo* info) { LoadEntityTables(info); }
};

// The classes that carry a ".bin" record, in registration order.
S_EntityClassInfo g_CarClass{"C_Car", ENTITY_CAR, 2924};
S_EntityClassInfo g_CrashObjectClass{"C_CrashObject", ENTITY_CRASH_OBJECT, 232};
S_EntityClassInfo g_HumanClass{"C_Human", ENTITY_HUMAN, 232};
S_EntityClassRegistration g_CarRegistration(&g_CarClass);
S_EntityClassRegistration g_CrashObjectRegistration(&g_CrashObjectClass);
S_EntityClassRegistration g_HumanRegistration(&g_HumanClass);

[[noreturn]] void ExitAtOnce(int status)
{
    std::_Exit(status);
}

EntityFatalExit g_fatalExit = nullptr;

void RemoveMovingLast(std::vector<C_Entity*>& list, C_Entity* entity)
{
    for (size_t i = list.size(); i-- > 0;)
        if (list[i] == entity) {
            list[i] = list.back();
            list.pop_back();
            return;
        }
}

uint32_t ReadLittleEndian(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes; i-- > 0;)
        value = (value << 8) | p[i];
    return value;
}

} // namespace

// ---- S_EntityBinTable ----

uint8_t S_EntityBinTable::GetU8(size_t offset, uint8_t fallback) const
{
    return Has(offset, 1) ? bytes[offset] : fallback;
}

uint16_t S_EntityBinTable::GetU16(size_t offset, uint16_t fallback) const
{
    return Has(offset, 2) ? static_cast<uint16_t>(ReadLittleEndian(bytes + offset, 2)) : fallback;
}

uint32_t S_EntityBinTable::GetU32(size_t offset, uint32_t fallback) const
{
    return Has(offset, 4) ? ReadLittleEndian(bytes + offset, 4) : fallback;
}

int32_t S_EntityBinTable::GetI32(size_t offset, int32_t fallback) const
{
    return Has(offset, 4) ? static_cast<int32_t>(ReadLittleEndian(bytes + offset, 4)) : fallback;
}

float S_EntityBinTable::GetFloat(size_t offset, float fallback) const
{
    if (!Has(offset, 4))
        return fallback;
    const uint32_t bits = ReadLittleEndian(bytes + offset, 4);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ---- C_Entity ----

C_Entity::C_Entity()
{
    EntityList.push_back(this);
    GetEntityGrid().AddElement(this);
}

C_Entity::~C_Entity()
{
    RemoveMovingLast(EntityList, this);
    GetEntityGrid().RemoveElement(this);
    // An entity deleted between the grid pass and its update queue's run
    // must not be updated afterwards; its entries are left empty so a walk
    // over the queue keeps its place.
    std::replace(EntityUpdateQueue.begin(), EntityUpdateQueue.end(), this, static_cast<C_Entity*>(nullptr));
}

void C_Entity::Destroy(C_Entity* entity)
{
    if (!entity)
        return;
    if (g_GameWorld.inGame) {
        // Queued once, however often it is asked for.
        if (std::find(PendingDestroyList.begin(), PendingDestroyList.end(), entity) == PendingDestroyList.end())
            PendingDestroyList.push_back(entity);
        return;
    }
    if (entity->IsActive())
        entity->Deactivate();
    delete entity;
}

void FlushDestroyedEntities()
{
    // Entries are taken out one by one from the end, so a destructor that
    // destroys further entities adds them to the walk instead of breaking it.
    while (!PendingDestroyList.empty()) {
        C_Entity* entity = PendingDestroyList.back();
        PendingDestroyList.pop_back();
        if (!entity)
            continue;
        if (entity->IsActive())
            entity->Deactivate();
        delete entity;
    }
}

// ---- C_Actor ----

C_Actor::~C_Actor()
{
    if (m_frame)
        m_frame->Release();
    m_frame = nullptr;
    m_radiusSquared = 0.0f;
    SetName(nullptr);
}

void C_Actor::GetPosition(S_Vector3& out) const
{
    if (!m_frame) {
        out = S_Vector3{};
        return;
    }
    m_frame->GetPosition(out);
}

void C_Actor::SetFrame(C_Frame* frame)
{
    // The reference is taken before the release, so setting the same frame
    // again is safe.
    if (frame)
        frame->AddRef();
    if (m_frame)
        m_frame->Release();
    m_frame = frame;
    m_radiusSquared = 0.0f;
    if (!frame)
        return;
    // Twenty times the box diagonal. A frame with nothing in its box has no
    // diagonal (its corners are the float extremes) and gets no radius.
    const S_BoundingBox& box = frame->GetCachedBoundingBox();
    if (box.IsEmpty())
        return;
    const double dx = double(box.maximum.x) - box.minimum.x;
    const double dy = double(box.maximum.y) - box.minimum.y;
    const double dz = double(box.maximum.z) - box.minimum.z;
    const double radius = 20.0 * std::sqrt(dx * dx + dy * dy + dz * dz);
    m_radiusSquared = static_cast<float>(radius * radius);
}

void C_Actor::SetName(const char* text)
{
    // Only this actor's own entry is erased: another actor that took the name
    // since stays findable.
    auto it = ActorsByName.find(m_name.hash);
    if (it != ActorsByName.end() && it->second == this)
        ActorsByName.erase(it);
    m_name = S_HashedName(text);
    if (text)
        ActorsByName[m_name.hash] = this;
}

C_Actor* FindActorByName(uint32_t nameHash)
{
    auto it = ActorsByName.find(nameHash);
    return it == ActorsByName.end() ? nullptr : it->second;
}

// ---- Entity classes and ".bin" tables ----

void LoadEntityTables(S_EntityClassInfo* registration)
{
    if (registration) {
        RegistrationList().push_back(registration);
        return;
    }
    EntityClassList = RegistrationList();
}

bool ReadEntityBinRecord(Ogre::DataStream& stream, size_t size, std::vector<uint8_t>& out)
{
    out.assign(size, 0);
    if (size > 0 && stream.read(out.data(), size) != size) {
        out.clear();
        return false;
    }
    return true;
}

void SetEntityFatalExit(EntityFatalExit handler)
{
    g_fatalExit = handler;
}

void LoadEntityBinTable(C_Entity* entity, const char* name)
{
    if (!entity)
        return;
    const S_EntityClassInfo* info = nullptr;
    for (size_t i = EntityClassList.size(); i-- > 0;)
        if (EntityClassList[i] && EntityClassList[i]->kind == entity->GetKind()) {
            info = EntityClassList[i];
            break;
        }
    if (!info)
        return;
    if (!name)
        name = "";

    C_ModelManager& models = C_ModelManager::Instance();
    S_EntityBinTable table;
    table.bytes = models.GetBinTable(name, &table.size);
    if (!table.bytes) {
        const std::string fileName = std::string(name) + ".bin";
        S_ResourceStream* holder = OpenResourceStream(fileName.c_str(), nullptr, "table");
        std::vector<uint8_t> record;
        if (holder->stream && info->recordSize >= 0 &&
            ReadEntityBinRecord(*holder->stream, static_cast<size_t>(info->recordSize), record))
            models.StoreBinTable(record.size(), name, record.data());
        CloseResourceStream(holder);
        table.bytes = models.GetBinTable(name, &table.size);
    }
    if (table.bytes) {
        entity->SetBinTable(table);
        return;
    }
    LogMessage("entity '%s' without bin table", name);
    if (g_fatalExit)
        g_fatalExit(-1);
    else
        ExitAtOnce(-1);
}
