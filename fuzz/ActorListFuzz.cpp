// The actor-list reader on arbitrary XML: helpers and sound actors (frames of
// their own) and crash objects (a model frame each, and a ".bin" record) from
// whatever the document says. Missing models and records are the common
// case here; a missing record is logged and, instead of ending the program,
// leaves the actor without one.
#include "fuzz/FuzzEngine.h"
#include "game/ActorFactory.h"
#include "scene/ActorList.h"
#include "scene/ActorServices.h"
#include "scene/Entity.h"
#include "scene/FrameKinds.h"
#include "scene/ModelManager.h"

#include <Ogre.h>
#include <tinyxml.h>

#include <cstdint>
#include <string>

namespace {

class FuzzActor : public C_Actor {
public:
    explicit FuzzActor(int kind) { m_kind = kind; }
    bool SetBinTable(const S_EntityBinTable& table) override { return table.GetU8(231) != 0xFF; }
    void Update(float dt) override {}
};

C_Actor* MakeHelper()
{
    return new FuzzActor(ENTITY_HELPER);
}

C_Actor* MakeSound()
{
    auto* actor = new FuzzActor(ENTITY_SOUND);
    auto* frame = new C_Point(static_cast<Ogre::SceneNode*>(nullptr));
    actor->SetFrame(frame);
    frame->Release();
    return actor;
}

C_Actor* MakeCrashObject()
{
    return new FuzzActor(ENTITY_CRASH_OBJECT);
}

void Setup()
{
    static bool ready = false;
    if (ready)
        return;
    fuzzing::EnsureEngine();
    Ogre::Root::getSingleton().createSceneManager();
    Ogre::MaterialManager::getSingleton().initialise();
    Ogre::ResourceGroupManager::getSingleton().createResourceGroup("table");
    RegisterActorType("Helper", &MakeHelper);
    RegisterActorType("Sound", &MakeSound);
    RegisterActorType("CrashObj", &MakeCrashObject);
    LoadEntityTables(nullptr);
    SetEntityFatalExit([](int) {});
    g_ActorServices.configureSound = [](C_Actor* actor, const S_ActorSoundSettings* settings) {};
    ready = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    const std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    document.Parse(text.c_str());
    if (document.Error())
        return 0;
    {
        C_ActorList list("fuzz", "fuzz", nullptr);
        list.LoadActors(document.RootElement(), nullptr);
        list.Activate();
        list.SetSoundLevel(0.5f);
    }
    C_ModelManager::Instance().Clear();
    return 0;
}
