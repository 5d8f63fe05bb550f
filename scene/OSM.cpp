/*
 * Loads an OSM scene or model file into a frame tree. Load adds the file's package as a resource
 * location in the frame's own group, makes an OSMScene loader, and hands it the S_OSMData. The
 * On*Create members wrap each entity, camera, light and helper node in a frame adopted under the
 * owner. Lights are recorded by name and pointer so Unload destroys only those the file made.
 * g_CurrentLoadingOSM points at the frame only while its Load runs.
 */
#include "scene/OSM.h"

#include "core/Log.h"
#include "core/Resources.h"
#include "effects/FrameEffects.h"
#include "game/GameWorld.h"
#include "scene/Camera.h"
#include "scene/FrameKinds.h"
#include "scene/Scene.h"

#include <Ogre.h>
#include <tinyxml.h>

// Set during Load; cleared on success, on failure, and by the destructor of that frame.
C_OSM* g_CurrentLoadingOSM = nullptr;

namespace {

Ogre::SceneManager* FirstSceneManager()
{
    // Unlike the model manager's helper, this one requires the engine root to exist.
    const auto& managers = Ogre::Root::getSingleton().getSceneManagers();
    return managers.empty() ? nullptr : managers.begin()->second;
}

// The frame already over a node (two objects of a file can share one node:
// two entities of one name under different parents). A node has one frame.
C_Frame* ExistingFrame(Ogre::SceneNode* node)
{
    return node ? C_Frame::FromNode(node) : nullptr;
}

// The scene record's sun light: the last directional light loaded.
void SetSceneSunLight(Ogre::Light* light)
{
    if (g_GameWorld.scene)
        g_GameWorld.scene->sunLight = light;
}

// A light about to be destroyed stops being the scene's sun light.
void ForgetSceneSunLight(Ogre::Light* light)
{
    if (g_GameWorld.scene && g_GameWorld.scene->sunLight == light)
        g_GameWorld.scene->sunLight = nullptr;
}

} // namespace

// ---- S_OSMData ------------------------------------------------------------------

S_OSMData::~S_OSMData()
{
    // The loader is owned by this record.
    delete loader;
}

void S_OSMData::Adopt(C_Frame* frame)
{
    // Release drops the reference the new frame was made with, once AddChild has linked it under
    // the owner.
    owner->AddChild(frame);
    frame->Release();
}

void S_OSMData::OnEntityCreate(Ogre::Entity* entity, TiXmlElement* element)
{
    Ogre::SceneNode* node = entity->getParentSceneNode();
    if (C_Frame* existing = ExistingFrame(node)) {
        // The node already has its visual: the entity is one more of its
        // entities, and its properties add to that frame's.
        if (existing->GetType() == FRAME_VISUAL)
            ReadUserProperties(existing, element);
        return;
    }
    // Both bounds records and the visual flags are reset before the properties are read, so
    // property rows set the only flags.
    auto* visual = new C_Visual(node);
    ResetBoundsRecord(visual->Bounds(0));
    ResetBoundsRecord(visual->Bounds(1));
    visual->SetVisualFlags(0);
    ReadUserProperties(visual, element);
    Adopt(visual);
}

void S_OSMData::OnCameraCreate(Ogre::Camera* camera, TiXmlElement* element)
{
    if (ExistingFrame(camera->getParentSceneNode())) {
        LogMessage("OSM: camera '%s' shares a node with another object; no frame made", camera->getName().c_str());
        return;
    }
    // Only the first object on a node gets a frame; later ones are logged and skipped.
    Adopt(new C_Camera(camera));
}

void S_OSMData::OnLightCreate(Ogre::Light* light, TiXmlElement* element)
{
    // Recorded before the node check, so a light sharing a node is still destroyed by Unload and
    // can still become the sun.
    lights.push_back({light, light->getName()});
    Ogre::SceneNode* node = light->getParentSceneNode();
    if (!ExistingFrame(node))
        Adopt(new C_Point(node));
    else
        LogMessage("OSM: light '%s' shares a node with another object; no frame made", light->getName().c_str());
    // Each directional light overwrites the scene's sun, so the last one wins.
    if (light->getType() == Ogre::Light::LT_DIRECTIONAL)
        SetSceneSunLight(light);
}

void S_OSMData::OnHelperCreate(Ogre::SceneNode* node, TiXmlElement* element)
{
    if (ExistingFrame(node)) {
        LogMessage("OSM: helper '%s' shares a node with another object; no frame made", node->getName().c_str());
        return;
    }
    auto* dummy = new C_Dummy(node);
    // The helper's extent comes from its node's scale, which then goes back to 1.
    const Ogre::Vector3 half = node->getScale() * 0.5f;
    dummy->HelperBox().minimum = S_Vector3{-half.x, -half.y, -half.z};
    dummy->HelperBox().maximum = S_Vector3{half.x, half.y, half.z};
    node->setScale(Ogre::Vector3::UNIT_SCALE);
    Adopt(dummy);
    ReadUserProperties(dummy, element);
}

void S_OSMData::ReadUserProperties(C_Frame* frame, TiXmlElement* element)
{
    // A null element or one with no properties block leaves the frame unchanged.
    TiXmlElement* properties = element ? element->FirstChildElement("properties") : nullptr;
    if (!properties)
        return;
    // The no-LOD, collision and LOD flags apply only to visuals. Glow, billboard and target apply
    // to any frame kind.
    auto* visual = frame->GetType() == FRAME_VISUAL ? static_cast<C_Visual*>(frame) : nullptr;
    // From the first "property" row on, every sibling row counts, whatever its name.
    for (TiXmlElement* row = properties->FirstChildElement("property"); row; row = row->NextSiblingElement()) {
        if (visual && row->Attribute("KRU_NOLODS"))
            visual->AddVisualFlags(VISUAL_NO_LODS);
        if (visual && row->Attribute("KRU_NOCOLLISION"))
            visual->AddVisualFlags(VISUAL_NO_COLLISION);
        if (visual && row->Attribute("KRU_COLLISION"))
            visual->AddVisualFlags(VISUAL_COLLISION);
        if (visual && row->Attribute("KRU_LOD")) {
            // A LOD object never collides. It is registered with its parent's frame as partner,
            // unless that parent has no frame or is the scene root.
            visual->AddVisualFlags(VISUAL_NO_COLLISION);
            Ogre::SceneNode* node = frame->GetNode();
            C_Frame* partner = node ? C_Frame::FromNode(node->getParent()) : nullptr;
            if (partner && partner->GetType() != FRAME_SCENE_ROOT)
                RegisterLodObject(frame, partner);
        }
        if (const char* glow = row->Attribute("KRU_GLOW")) {
            frame->AddFlags(FRAME_GLOW | FRAME_HAS_EFFECTS);
            AttachGlowFlares(frame, glow);
        }
        if (row->Attribute("KRU_BILLBOARD")) {
            frame->AddFlags(FRAME_BILLBOARD | FRAME_HAS_EFFECTS);
            AddBillboardFrame(frame);
        }
        // The target name is passed on hashed, not as text.
        if (const char* target = row->Attribute("KRU_TARGET"))
            SetFrameTarget(frame, S_HashedName(target));
    }
}

// ---- C_OSM ----------------------------------------------------------------------

C_OSM::C_OSM(Ogre::SceneNode* node, int kind) : C_Frame(node), m_osm(new S_OSMData(this, kind))
{
    // Only the first scene-root frame becomes sceneRoot; later ones leave it alone.
    if (kind == FRAME_SCENE_ROOT && !g_FrameServices.sceneRoot)
        g_FrameServices.sceneRoot = this;
}

C_OSM::C_OSM(const char* name) : C_Frame(name), m_osm(new S_OSMData(this, FRAME_MODEL)) {}

C_OSM::~C_OSM()
{
    // Unload needs the loader and lights in m_osm, so it runs before m_osm is deleted.
    Unload();
    if (g_FrameServices.sceneRoot == this)
        g_FrameServices.sceneRoot = nullptr;
    if (g_CurrentLoadingOSM == this)
        g_CurrentLoadingOSM = nullptr;
    delete m_osm;
}

int C_OSM::CopyFrom(C_Frame* source, bool deep, C_Frame* root)
{
    const int result = C_Frame::CopyFrom(source, deep, root);
    // Only the group and file name come from an OSM source. The copy's loaded flag stays false, so
    // its Unload does nothing.
    if (auto* osm = dynamic_cast<C_OSM*>(source)) {
        m_osm->resourceGroup = osm->m_osm->resourceGroup;
        m_osm->fileName = osm->m_osm->fileName;
    }
    return result;
}

bool C_OSM::Load(const char* fileName, const char* groupPrefix, OSMProgressFunction progress, bool isScene)
{
    // Reloading first drops the previous loader and lights.
    Unload();
    const std::string name = fileName ? fileName : "";
    g_CurrentLoadingOSM = this;
    try {
        // The group is prefix plus name. Example: GetModelFrame's prefix "model" and key "car"
        // give group "modelcar".
        m_osm->resourceGroup = std::string(groupPrefix ? groupPrefix : "") + name;
        // The loader is made before the name check, so a rejected name still passes through the
        // catch, which deletes it.
        m_osm->loader = new OSMScene(FirstSceneManager(), Ogre::Root::getSingleton().getAutoCreatedWindow());
        m_osm->loader->setMeshResourceGroup(m_osm->resourceGroup);

        // The name becomes a path: only plain names are taken.
        if (!IsPlainFileName(name))
            OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "'" + name + "' is not a plain scene or model name",
                        "C_OSM::Load");
        const std::string osmFile = name + ".OSM";
        // Example: model "car" reads "car.OSM" from the package "../media/car.mdl"; a scene uses
        // ".scn".
        const std::string package = "../media/" + name + (isScene ? ".scn" : ".mdl");

        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        bool registered = false;
        // Existing locations are checked so the same package is never added to the group twice.
        if (groups.resourceGroupExists(m_osm->resourceGroup))
            for (const auto& location : groups.getResourceLocationList(m_osm->resourceGroup))
                registered |= location.archive->getName() == package;
        // A model loaded again after the cache was cleared keeps its group.
        if (!registered)
            groups.addResourceLocation(package, "Krv", m_osm->resourceGroup, false);
        if (!groups.isResourceGroupInitialised(m_osm->resourceGroup))
            groups.initialiseResourceGroup(m_osm->resourceGroup);

        m_osm->loader->initialise(osmFile.c_str(), m_osm);
        Ogre::SceneNode* node = GetNode();
        // Objects are created under this frame's node, passing its name, or an empty name when
        // there is no node.
        m_osm->loader->createScene(node, progress, isScene, node ? node->getName() : std::string());
    } catch (...) {
        // A failed load leaves no loader behind and no frame marked as loading.
        g_CurrentLoadingOSM = nullptr;
        delete m_osm->loader;
        m_osm->loader = nullptr;
        throw;
    }
    // The loaded flag and file name are set only after a load succeeds.
    m_osm->loaded = true;
    m_osm->fileName = name;
    g_CurrentLoadingOSM = nullptr;
    return true;
}

void C_OSM::Unload()
{
    // A frame that never loaded, or already unloaded, has nothing to undo.
    if (!m_osm->loaded)
        return;
    OSMScene* loader = m_osm->loader;
    // Only the lights this file made go: other frames' lights and the
    // scene's sun stay. A light the scene manager no longer holds is skipped.
    Ogre::SceneManager* sceneManager = loader ? loader->getSceneManager() : nullptr;
    if (sceneManager) {
        for (const auto& [light, name] : m_osm->lights) {
            // Both the name and the pointer must match, so a later light that reuses the name is
            // not destroyed.
            if (!sceneManager->hasLight(name) || sceneManager->getLight(name) != light)
                continue;
            ForgetSceneSunLight(light);
            sceneManager->destroyLight(light);
        }
    }
    m_osm->lights.clear();
    // The resource group is removed only when the loader applied ambient light; otherwise it
    // stays, and a later Load finds its package already registered.
    if (loader && loader->getApplyAmbient()) {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (groups.resourceGroupExists(m_osm->resourceGroup)) {
            groups.clearResourceGroup(m_osm->resourceGroup);
            groups.destroyResourceGroup(m_osm->resourceGroup);
        }
    }
    delete m_osm->loader;
    m_osm->loader = nullptr;
    m_osm->loaded = false;
}
