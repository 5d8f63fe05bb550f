#pragma once
// A frame whose content is a whole OSM file: the scene root "PrimarySector"
// (kind 6) and every model frame (kind 2, C_Model). Loading makes the file's
// package a resource location of its own, runs the scene-file reader under
// the frame's node and turns each reported object into a child frame.

#include "scene/Frame.h"
#include "scene/OSMSceneLoader.h"

#include <string>
#include <utility>
#include <vector>

class C_OSM;

// The per-frame loader state, and the callbacks handed to the reader.
struct S_OSMData : public OSMSceneCallbacks {
    S_OSMData(C_OSM* ownerFrame, int frameKind) : kind(frameKind), owner(ownerFrame) {}
    ~S_OSMData() override;

    void OnEntityCreate(Ogre::Entity* entity, TiXmlElement* element) override;
    void OnCameraCreate(Ogre::Camera* camera, TiXmlElement* element) override;
    void OnLightCreate(Ogre::Light* light, TiXmlElement* element) override;
    void OnHelperCreate(Ogre::SceneNode* node, TiXmlElement* element) override;
    // Splines are dropped; static geometry's source nodes are destroyed.

    // The object's "properties" rows ("KRU_..." attributes) into frame flags
    // and effect registrations.
    void ReadUserProperties(C_Frame* frame, TiXmlElement* element);

    int kind;                    // FRAME_MODEL or FRAME_SCENE_ROOT
    C_OSM* owner;                // the frame created frames become children of
    OSMScene* loader = nullptr;  // owned; null until loaded
    bool loaded = false;
    std::string fileName;        // what the frame was loaded from
    std::string resourceGroup;   // group prefix + file name
    // The lights the file made, by name: the scene manager may have destroyed
    // one already, so a light is looked up again before it is destroyed.
    std::vector<std::pair<Ogre::Light*, std::string>> lights;

private:
    // Hangs a new frame under the owner, which then holds its only reference.
    void Adopt(C_Frame* frame);
};

class C_OSM : public C_Frame {
public:
    // Over a node (a new unnamed one when null) with the given kind; the
    // first kind-6 frame becomes the scene root while there is none.
    C_OSM(Ogre::SceneNode* node, int kind);
    // Over a new node of that name, kind 2.
    explicit C_OSM(const char* name);

    int GetType() const override { return m_osm->kind; }
    // OSM content is never copied frame by frame.
    C_Frame* Create(const char* name) override { return nullptr; }
    // The frame copy, then the source's file name and resource group.
    int CopyFrom(C_Frame* source, bool deep, C_Frame* root) override;

    // Loads "<fileName>.OSM" from the package "../media/<fileName>.scn"
    // (isScene) or ".mdl" registered in the group prefix + fileName. Returns
    // true; failures are engine exceptions. A name that is not a plain file
    // name is a missing package.
    bool Load(const char* fileName, const char* groupPrefix, OSMProgressFunction progress, bool isScene);
    void Unload();

    // The stored file name (the model or scene name the frame was loaded from).
    const char* GetFileName() const { return m_osm->fileName.c_str(); }
    const std::string& GetResourceGroup() const { return m_osm->resourceGroup; }
    bool IsLoaded() const { return m_osm->loaded; }
    S_OSMData* GetOSMData() const { return m_osm; }

protected:
    ~C_OSM() override;

private:
    S_OSMData* m_osm;
};

// The frame whose file is being loaded (one load at a time); null otherwise.
extern C_OSM* g_CurrentLoadingOSM;
