#pragma once
// Reader of OSM scene files: the XML scene documents of the exporter that every
// scene (".scn" package) and every model (".mdl" package) of the game is made
// of. It builds nodes, entities, lights, cameras, helpers, node animations,
// static geometry, sky and ambient light in the engine, and reports each object
// it creates through OSMSceneCallbacks; it knows nothing of the game's frames.

#include <OgreDataStream.h>
#include <OgreResource.h>
#include <OgreSerializer.h>
#include <OgrePrerequisites.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace Ogre {
class SimpleSpline;
class StaticGeometry;
} // namespace Ogre

typedef std::shared_ptr<TiXmlDocument> TiXmlDocumentPtr;

// What the loader reports while it builds a scene. Every default does nothing.
class OSMSceneCallbacks {
public:
    virtual ~OSMSceneCallbacks() = default;
    virtual void OnNodeCreate(Ogre::SceneNode* node, TiXmlElement* element) {}
    virtual void OnEntityCreate(Ogre::Entity* entity, TiXmlElement* element) {}
    virtual void OnCameraCreate(Ogre::Camera* camera, TiXmlElement* element) {}
    virtual void OnLightCreate(Ogre::Light* light, TiXmlElement* element) {}
    virtual void OnHelperCreate(Ogre::SceneNode* node, TiXmlElement* element) {}
    // The spline lives only for the call.
    virtual void OnShapeCreate(Ogre::SimpleSpline& spline) {}
    // True keeps the static geometry's source nodes; false lets the loader destroy them.
    virtual bool OnStaticGeometryCreate(Ogre::StaticGeometry* geometry, const std::vector<Ogre::SceneNode*>& nodes)
    {
        return false;
    }
};

// Reads the skeletal animation files: the serializer header
// "[Scene_Serializer_v1.0]", a 16-bit bone count that must match the skeleton,
// then a binary skeleton stream holding the animations.
class OSMAnimSerializer : public Ogre::Serializer {
public:
    OSMAnimSerializer();
    // Adds the animations of the stream to the skeleton. Raises the engine's
    // runtime-assertion exception when the bone count differs.
    void ImportAnimations(const Ogre::DataStreamPtr& stream, Ogre::Skeleton* skeleton);
};

typedef void (*OSMProgressFunction)(float fraction);

class OSMScene {
public:
    // A null window is replaced by the engine root's auto-created window.
    OSMScene(Ogre::SceneManager* sceneManager = nullptr, Ogre::RenderWindow* window = nullptr);
    ~OSMScene();
    OSMScene(const OSMScene&) = delete;
    OSMScene& operator=(const OSMScene&) = delete;

    // Opens and parses the file (default group first, then every group).
    // Raises engine exceptions for a missing, empty or malformed file.
    bool initialise(const char* fileName, OSMSceneCallbacks* callbacks = nullptr);

    // Builds the scene under the parent node (a new child of the root node when
    // null). False only when no document is loaded.
    bool createScene(Ogre::SceneNode* parent = nullptr, OSMProgressFunction progress = nullptr,
                     bool applyAmbient = true, const std::string& namePrefix = "");

    // The resource group the meshes of the file are loaded from (the group of
    // the frame being loaded; the default group unless set).
    void setMeshResourceGroup(const std::string& group) { m_meshGroup = group; }
    const std::string& getMeshResourceGroup() const { return m_meshGroup; }

    bool getApplyAmbient() const { return m_applyAmbient; }
    Ogre::SceneManager* getSceneManager() const { return m_sceneManager; }
    const std::vector<Ogre::Camera*>& getCameras() const { return m_cameras; }
    const std::vector<Ogre::Light*>& getLights() const { return m_lights; }
    const std::vector<Ogre::Entity*>& getEntities() const { return m_entities; }

    static const char* const kVersion;

private:
    Ogre::SceneNode* createNode(TiXmlElement* element, Ogre::SceneNode* parent);
    void createNodeAnimations(TiXmlElement* animations, Ogre::SceneNode* node);
    void createEntities(TiXmlElement* section, Ogre::SceneNode* parent, OSMProgressFunction progress);
    void createLights(TiXmlElement* section, Ogre::SceneNode* parent);
    void createCameras(TiXmlElement* section, Ogre::SceneNode* parent);
    void createHelpers(TiXmlElement* section, Ogre::SceneNode* parent);
    void createShapes(TiXmlElement* section, Ogre::SceneNode* parent);
    std::set<Ogre::ResourceHandle> loadSkeletalAnimations(TiXmlElement* section);
    void addAnimation(Ogre::Skeleton* skeleton, const std::string& fileName);
    void createTarget(TiXmlElement* objectElement, Ogre::SceneNode* objectNode, Ogre::SceneNode* parent);
    void setupEnvironment(TiXmlElement* root);
    Ogre::SceneNode* createSceneManager(TiXmlElement* root, bool& camerasDone);
    void createStaticGeometry(TiXmlElement* section);
    Ogre::SceneNode* findOwnNode(const std::string& name) const;
    void destroySourceNode(Ogre::SceneNode* node);

    bool m_applyAmbient = false;
    std::vector<Ogre::Camera*> m_cameras;
    std::vector<Ogre::Light*> m_lights;
    std::vector<Ogre::Entity*> m_entities;
    OSMSceneCallbacks* m_callbacks = nullptr;
    Ogre::SceneManager* m_sceneManager = nullptr;
    Ogre::RenderWindow* m_window = nullptr;
    Ogre::SceneNode* m_parent = nullptr; // the node the file is built under
    std::string m_prefix;
    std::string m_meshGroup;
    TiXmlDocumentPtr m_document;
};
