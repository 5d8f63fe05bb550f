/*
 * Builds a list of game actors from XML descriptions and controls their activation and sound
 * level. The constructors load a main file and its companion sound file through LoadActorFile,
 * LoadActors and LoadActor. LoadActor creates each actor by its type name, gives actors other than
 * helpers and sounds a model frame, applies position and rotation, binds the ".bin" table and
 * hands sound settings to the installed service. The list owns every actor it accepts. Activate,
 * Deactivate and destruction walk the actors backwards, and the first two are guarded by m_active.
 */
#include "scene/ActorList.h"

#include "core/HashedName.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "core/XmlAttributes.h"
#include "game/ActorFactory.h"
#include "game/GameWorld.h"
#include "scene/ActorServices.h"
#include "scene/Entity.h"
#include "scene/Model.h"
#include "scene/OSM.h"
#include "scene/Scene.h"

#include <OgreException.h>
#include <tinyxml.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

bool NameIs(const TiXmlElement* element, uint32_t hash)
{
    return HashName(element->Value()) == hash;
}

const TiXmlElement* FindChildElement(const TiXmlElement* parent, const char* name)
{
    const uint32_t hash = HashName(name);
    for (const TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement())
        if (NameIs(e, hash))
            return e;
    return nullptr;
}

// A float attribute; the fallback when it is missing, not a number or not finite.
float FloatAttribute(const TiXmlElement* element, const char* name, float fallback)
{
    const char* text = FindAttributeByHash(element, name);
    if (!text)
        return fallback;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // end == text rejects text with no leading number, such as "abc", while "1.5m" still yields
    // 1.5.
    if (end == text || !std::isfinite(value))
        return fallback;
    return value;
}

int g_seedOffset = 0; // raised by 345 at each reseeding

} // namespace

std::string SoundListName(const std::string& name)
{
    // Only the first ".xml" counts, so "a.xml.bak" gives "a_sound.xml" and "a_sound.xml" gives
    // "a_sound_sound.xml".
    const size_t at = name.find(".xml");
    if (at == std::string::npos)
        return std::string();
    return name.substr(0, at) + "_sound.xml";
}

void SeedRandom()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Only the millisecond within the current second (0 to 999) is used. At 437 ms with an offset
    // of 690, the seed is 1127.
    const auto milliseconds =
        static_cast<uint16_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000);
    GameSrand(static_cast<uint32_t>(milliseconds + g_seedOffset));
    g_seedOffset += 345;
}

C_ActorList::C_ActorList(const char* name)
    : C_ActorList(name,
                  g_GameWorld.scene && g_GameWorld.scene->rootFrame ? g_GameWorld.scene->rootFrame->GetResourceGroup()
                                                                    : std::string(),
                  g_GameWorld.scene ? static_cast<C_Frame*>(g_GameWorld.scene->rootFrame) : nullptr)
{
}

C_ActorList::C_ActorList(const char* name, const std::string& group, C_Frame* sceneRoot) : m_name(name ? name : "")
{
    // The sound list loads second, so its actors follow the main list's actors in m_actors.
    LoadActorFile(m_name.c_str(), group, sceneRoot);
    const std::string sounds = SoundListName(m_name);
    if (!sounds.empty())
        LoadActorFile(sounds.c_str(), group, sceneRoot);
}

C_ActorList::~C_ActorList()
{
    Deactivate();
    // Destroy only queues the actors while in game. FlushDestroyedEntities then deletes everything
    // queued, including entries queued by other callers.
    for (size_t i = m_actors.size(); i-- > 0;)
        C_Entity::Destroy(m_actors[i]);
    m_actors.clear();
    FlushDestroyedEntities();
}

void C_ActorList::Activate()
{
    if (m_active)
        return;
    // Actors that are already active are skipped, so a partly active list is completed without any
    // actor being activated twice.
    for (size_t i = m_actors.size(); i-- > 0;) {
        C_Actor* actor = m_actors[i];
        if (actor->IsActive())
            continue;
        actor->Activate();
        // Each car reseeds the generator. Because the offset grows by 345 each time, cars
        // activated within the same millisecond still get different seeds.
        if (actor->GetKind() == ENTITY_CAR)
            SeedRandom();
    }
    m_active = 1;
}

void C_ActorList::Deactivate()
{
    if (!m_active)
        return;
    for (size_t i = m_actors.size(); i-- > 0;)
        if (m_actors[i]->IsActive())
            m_actors[i]->Deactivate();
    m_active = 0;
}

void C_ActorList::SetSoundLevel(float level)
{
    if (!g_ActorServices.setSoundGain)
        return;
    for (C_Actor* actor : m_actors)
        if (actor->GetKind() == ENTITY_SOUND)
            g_ActorServices.setSoundGain(actor, level);
}

void C_ActorList::LoadActorFile(const char* fileName, const std::string& group, C_Frame* sceneRoot)
{
    // The document is owned here and freed on return, so no element pointer may be kept after
    // LoadActors.
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument(group.c_str(), fileName, false));
    if (!document)
        return;
    LoadActors(document->RootElement(), sceneRoot);
}

void C_ActorList::LoadActors(const TiXmlElement* root, C_Frame* sceneRoot)
{
    if (!root)
        return;
    const uint32_t actorHash = HashName("actor");
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
        if (NameIs(e, actorHash))
            LoadActor(e, sceneRoot);
}

void C_ActorList::LoadActor(const TiXmlElement* element, C_Frame* sceneRoot)
{
    const char* model = FindAttributeByHash(element, "model");
    const char* type = FindAttributeByHash(element, "type");
    const char* id = FindAttributeByHash(element, "IDEx");
    if (!type) {
        LogMessage("actor list '%.200s': an actor without type, skipped", m_name.c_str());
        return;
    }
    C_Actor* actor = CreateActorByTypeName(type);
    if (!actor) {
        LogMessage("actor list '%.200s': unknown actor type '%.100s', skipped", m_name.c_str(), type);
        return;
    }
    const int kind = actor->GetKind();
    // Helper and sound actors get no model frame here, which is why they may omit the model
    // attribute.
    const bool ownFrame = kind == ENTITY_HELPER || kind == ENTITY_SOUND;
    if (!ownFrame && (!model || !*model)) {
        // Without a model there is neither a frame nor a ".bin" record to have.
        LogMessage("actor list '%.200s': actor '%.100s' of type '%.100s' without model, skipped", m_name.c_str(),
                   id ? id : "", type);
        C_Entity::Destroy(actor);
        return;
    }
    if (id)
        actor->SetName(id);
    if (!ownFrame) {
        // SetFrame takes its own reference before the Release that follows it, so the frame
        // outlives that Release for as long as the actor holds it.
        auto* frame = new C_Model(MakeUniqueName());
        try {
            frame->Load(model);
        } catch (const Ogre::Exception& e) {
            // One broken model costs its actor, not the scene.
            LogMessage("actor list '%.200s': model '%.100s': %s", m_name.c_str(), model, e.getDescription().c_str());
            frame->Release();
            C_Entity::Destroy(actor);
            return;
        }
        if (sceneRoot)
            frame->SetParentNode(sceneRoot);
        actor->SetFrame(frame);
        frame->Release();
    }
    // From here on the list owns the actor even if later steps fail. Untyped, unknown and
    // model-less actors never reach this point.
    m_actors.push_back(actor);

    // Helper and sound actors were given no frame above, so GetFrame can be null for them and
    // placement is then skipped.
    if (C_Frame* frame = actor->GetFrame()) {
        if (const TiXmlElement* position = FindChildElement(element, "position"))
            frame->SetPosition(S_Vector3{FloatAttribute(position, "x", 0.0f), FloatAttribute(position, "y", 0.0f),
                                         FloatAttribute(position, "z", 0.0f)});
        if (const TiXmlElement* rotation = FindChildElement(element, "rotation")) {
            // Missing components default to 0, so giving only w="1" yields the identity. A
            // quaternion that is not unit length is passed on unchanged.
            const S_Quaternion q{FloatAttribute(rotation, "x", 0.0f), FloatAttribute(rotation, "y", 0.0f),
                                 FloatAttribute(rotation, "z", 0.0f), FloatAttribute(rotation, "w", 0.0f)};
            // A rotation of no length (all four missing) is no rotation: the
            // frame keeps its own.
            const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
            if (length2 > 1e-12f && std::isfinite(length2))
                frame->SetOrientation(q);
        }
    }

    // This runs for every accepted actor; a model-less actor passes an empty name. For a kind with
    // a registered record size but no table found, LoadEntityBinTable logs the failure and ends
    // the program through the fatal-exit handler.
    LoadEntityBinTable(actor, model ? model : "");

    if (kind == ENTITY_SOUND && g_ActorServices.configureSound) {
        const TiXmlElement* sound = FindChildElement(element, "sound");
        if (!sound) {
            // A sound actor without a "sound" element still reaches the service, with null
            // settings.
            g_ActorServices.configureSound(actor, nullptr);
            return;
        }
        S_ActorSoundSettings settings;
        if (const char* file = FindAttributeByHash(sound, "file"))
            settings.file = file;
        // volume falls back to the struct's own default, while the distance and offset attributes
        // use literal fallbacks equal to the struct defaults.
        settings.volume = FloatAttribute(sound, "volume", settings.volume);
        settings.referenceDistance = FloatAttribute(sound, "ref", 1.0f);
        settings.maxDistance = FloatAttribute(sound, "max", 10.0f);
        settings.rolloff = FloatAttribute(sound, "rolloff", 1.0f);
        settings.startOffset = FloatAttribute(sound, "shift", 0.0f);
        // The two pause bounds are not ordered or checked against each other here.
        settings.pauseMin = FloatAttribute(sound, "rnd_pause_min", 0.0f);
        settings.pauseMax = FloatAttribute(sound, "rnd_pause_max", 0.0f);
        g_ActorServices.configureSound(actor, &settings);
    }
}
