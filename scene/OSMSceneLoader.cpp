/*
 * Loads an XML scene file into an Ogre scene manager: `initialise` finds the file in any resource
 * group and parses it into a TinyXML document, and `createScene` then walks that document's
 * sections in a fixed order. Every named object gets a scene node named with the loader's prefix,
 * and each new object is reported to the `OSMSceneCallbacks`. `initialise` must come first, since
 * `createScene` returns false while no document is held. The scene manager, the parent node, the
 * name prefix and the lists of created entities, lights and cameras are shared by all the section
 * readers. Bad or missing values fall back to defaults, while structural problems raise engine
 * exceptions.
 */
#include "scene/OSMSceneLoader.h"

#include "core/Resources.h"

#include <Ogre.h>
#include <OgreSkeletonSerializer.h>
#include <OgreStaticGeometry.h>
#include <tinyxml.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Ogre;

// Set as the expected version in `OSMAnimSerializer`, so `readFileHeader` checks each animation
// file's header against this text.
const char* const OSMScene::kVersion = "[Scene_Serializer_v1.0]";

namespace {

// Values of the file are read with defaults: a missing number counts as 0 (a
// missing quaternion w as 1, a missing scale as 1) rather than failing.
// Placement values beyond a kilometre-scale world (or not finite) would turn
// into infinities in the engine's node and bounds updates.
constexpr Real kLargestPlacement = 1.0e6f;

// Declared ahead because `AttrReal` and `ReadVector` log before the definition below.
void LogNormal(const std::string& text);

// Absent attributes and text that `parseReal` cannot read both give `fallback`; a parsed infinity
// or NaN is logged and also replaced by `fallback`.
Real AttrReal(const TiXmlElement* e, const char* name, Real fallback = 0)
{
    const char* v = e ? e->Attribute(name) : nullptr;
    if (!v)
        return fallback;
    const Real value = StringConverter::parseReal(v, fallback);
    if (!std::isfinite(value)) {
        LogNormal(std::string("OSMSceneLoader: '") + name + "' is not a finite number: " + v);
        return fallback;
    }
    return value;
}

int AttrInt(const TiXmlElement* e, const char* name, int fallback = 0)
{
    const char* v = e ? e->Attribute(name) : nullptr;
    return v ? StringConverter::parseInt(v, fallback) : fallback;
}

bool AttrBool(const TiXmlElement* e, const char* name, bool fallback = false)
{
    const char* v = e ? e->Attribute(name) : nullptr;
    return v ? StringConverter::parseBool(v, fallback) : fallback;
}

std::string AttrText(const TiXmlElement* e, const char* name)
{
    const char* v = e ? e->Attribute(name) : nullptr;
    return v ? std::string(v) : std::string();
}

// Compares without regard to case, so "NO" and "No" match "no". Unlike the other readers, this one
// needs a non-null element.
bool AttrIs(const TiXmlElement* e, const char* name, const char* text)
{
    const char* v = e->Attribute(name);
    return v && strcasecmp(v, text) == 0;
}

// Each component is checked on its own. For example, x="2e6" with fallback 0 logs and becomes 0
// while y and z keep their values; scale elements pass fallback 1, so a bad scale component
// becomes 1.
Vector3 ReadVector(const TiXmlElement* e, Real fallback = 0)
{
    Vector3 v(AttrReal(e, "x", fallback), AttrReal(e, "y", fallback), AttrReal(e, "z", fallback));
    for (int i = 0; i < 3; ++i)
        if (std::fabs(v[i]) > kLargestPlacement) {
            LogNormal("OSMSceneLoader: a placement value out of range is replaced by " +
                      StringConverter::toString(fallback));
            v[i] = fallback;
        }
    return v;
}

// The file writes x, y, z, w; the engine's quaternion takes w first.
Quaternion ReadQuaternion(const TiXmlElement* e)
{
    // The value is not normalised. Only a zero-length or NaN quaternion is replaced: all four
    // attributes "0" give norm 0, which is not above 1e-12, so the result is identity.
    Quaternion q(AttrReal(e, "w", 1), AttrReal(e, "x"), AttrReal(e, "y"), AttrReal(e, "z"));
    if (!(q.Norm() > 1e-12f) || q.isNaN())
        return Quaternion::IDENTITY;
    return q;
}

ColourValue ReadColour(const TiXmlElement* e)
{
    // Alpha is always 1; the file carries only r, g and b, each defaulting to 0.
    return ColourValue(AttrReal(e, "r"), AttrReal(e, "g"), AttrReal(e, "b"), 1.0f);
}

void LogNormal(const std::string& text)
{
    // Logging is skipped when no log manager exists, so the readers also work before logging is
    // set up.
    if (LogManager::getSingletonPtr())
        LogManager::getSingleton().logMessage(text, LML_NORMAL);
}

// The scene file is looked for in the default group first, then in every group.
DataStreamPtr OpenInAnyGroup(const std::string& fileName)
{
    ResourceGroupManager& groups = ResourceGroupManager::getSingleton();
    // A stream that tests false means the file is not in that group, and the search moves on; the
    // default group is skipped in the loop because it was already tried.
    DataStreamPtr stream = OpenResourceInGroup(ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, fileName);
    if (stream)
        return stream;
    for (const String& group : groups.getResourceGroups()) {
        if (group == ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME)
            continue;
        stream = OpenResourceInGroup(group, fileName);
        if (stream)
            return stream;
    }
    // Reached only when no group yields a stream, so callers can assume a usable stream.
    OGRE_EXCEPT(Exception::ERR_FILE_NOT_FOUND, "Cannot locate resource " + fileName + " in any resource group",
                "OSMScene::initialise");
}

// True when 'node' is 'candidate' or one of its ancestors: hanging 'node' under
// 'candidate' would then close a loop in the node tree.
bool WouldCloseLoop(const Node* node, const Node* candidate)
{
    // Walks from `candidate` up through its parents. A null parent ends the walk, so an unrelated
    // node gives false.
    for (const Node* n = candidate; n; n = n->getParent())
        if (n == node)
            return true;
    return false;
}

bool IsInSubtree(const Node* node, const Node* top)
{
    // Arguments are swapped: this walks up from `node` looking for `top`, so it is true when
    // `node` is `top` or any node below it.
    return WouldCloseLoop(top, node);
}

// The engine keeps a node's objects by name: a second object of the same name
// on one node (an entity and a camera named alike) would be lost track of
// and outlive the node. Such a file is refused.
void AttachToNode(SceneNode* node, MovableObject* object)
{
    // Only objects already on this node are compared; the same name on a different node passes.
    for (const MovableObject* attached : node->getAttachedObjects())
        if (attached->getName() == object->getName())
            OGRE_EXCEPT(Exception::ERR_DUPLICATE_ITEM,
                        "OSMSceneLoader: node '" + node->getName() + "' already holds an object named '" +
                            object->getName() + "'",
                        "OSMScene::createNode");
    node->attachObject(object);
}

ShadowTechnique ShadowTechniqueFromFile(int value)
{
    // The file keeps the engine's enum values of its time; they are the same bits today.
    switch (value) {
    case 0x11: return SHADOWTYPE_STENCIL_ADDITIVE;
    case 0x12: return SHADOWTYPE_STENCIL_MODULATIVE;
    case 0x21: return SHADOWTYPE_TEXTURE_ADDITIVE;
    case 0x22: return SHADOWTYPE_TEXTURE_MODULATIVE;
    default: return SHADOWTYPE_NONE;
    }
}

FogMode FogModeFromFile(int value)
{
    // Any unlisted value, 0 included, turns fog off.
    switch (value) {
    case 1: return FOG_EXP;
    case 2: return FOG_EXP2;
    case 3: return FOG_LINEAR;
    default: return FOG_NONE;
    }
}

} // namespace

// ---------------------------------------------------------------------------

OSMAnimSerializer::OSMAnimSerializer()
{
    // Must be set before `readFileHeader` runs in `ImportAnimations`.
    mVersion = OSMScene::kVersion;
}

void OSMAnimSerializer::ImportAnimations(const DataStreamPtr& stream, Skeleton* skeleton)
{
    // The header is consumed first; the two bytes that follow are the bone count.
    readFileHeader(stream);
    unsigned char count[2] = {0, 0};
    const size_t got = stream->read(count, sizeof(count));
    // For example, the bytes 0x1A, 0x00 give 26. The count must equal the skeleton's bone count,
    // and a short read also fails.
    const unsigned boneCount = count[0] | (count[1] << 8u); // little-endian
    if (got != sizeof(count) || boneCount != skeleton->getNumBones()) {
        OGRE_EXCEPT(Exception::ERR_RT_ASSERTION_FAILED,
                    "OSMSceneLoader: Animation not valid for skeleton: " + skeleton->getName(),
                    "OSMScene::addAnimation");
    }
    // The skeleton reader wants a stream of its own that starts with its header.
    std::vector<unsigned char> bytes;
    unsigned char chunk[4096];
    // Copies everything after the count into memory so the skeleton reader can start at its own
    // header.
    while (!stream->eof()) {
        const size_t n = stream->read(chunk, sizeof(chunk));
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // The memory stream has freeOnClose false, so `bytes` keeps ownership of the data and must
    // outlive `importSkeleton`, as it does in this scope.
    DataStreamPtr rest(OGRE_NEW MemoryDataStream(bytes.data(), bytes.size(), false, true));
    SkeletonSerializer skeletonSerializer;
    skeletonSerializer.importSkeleton(rest, skeleton);
}

// ---------------------------------------------------------------------------

OSMScene::OSMScene(SceneManager* sceneManager, RenderWindow* window)
    : m_sceneManager(sceneManager), m_window(window),
      m_meshGroup(ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME)
{
    // Without a given window, the auto-created window is used when a Root exists. If both are
    // missing, `m_window` stays null and `createCameras` will throw.
    if (!m_window && Root::getSingletonPtr())
        m_window = Root::getSingleton().getAutoCreatedWindow();
}

OSMScene::~OSMScene() = default;

bool OSMScene::initialise(const char* fileName, OSMSceneCallbacks* callbacks)
{
    const std::string name = fileName ? fileName : "";
    // Callbacks are stored before any failure, so they are in place for the later `createScene`
    // call.
    m_callbacks = callbacks;
    LogNormal("OSMSceneLoader: Loading '" + name + "' file");

    m_document = std::make_shared<TiXmlDocument>();
    DataStreamPtr stream = OpenInAnyGroup(name);
    // An empty file is refused before parsing, and the document is dropped so `createScene`
    // returns false.
    const size_t size = stream->size();
    if (size == 0) {
        m_document.reset();
        OGRE_EXCEPT(Exception::ERR_ITEM_NOT_FOUND, "OSMSceneLoader: Empty scene file", "OSMScene::initialise");
    }
    // One byte more than the reported size. Writing the terminator at `got` rather than `size`
    // keeps the text ending correctly after a short read.
    std::vector<char> buffer(size + 1, '\0');
    const size_t got = stream->read(buffer.data(), size);
    buffer[got] = '\0';
    stream->close();

    m_document->Parse(buffer.data());
    // On a parse error the document is dropped before throwing, so a failed `initialise` leaves
    // nothing for `createScene` to build.
    if (m_document->Error()) {
        const std::string why = m_document->ErrorDesc() ? m_document->ErrorDesc() : "";
        m_document.reset();
        OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS, "OSMSceneLoader: Failed to load scene file, " + why,
                    "OSMScene::initialise");
    }
    // The root element may have any name; a "locations" child has no effect.
    return true;
}

bool OSMScene::createScene(SceneNode* parent, OSMProgressFunction progress, bool applyAmbient,
                           const std::string& namePrefix)
{
    // Both values are read later by `createNode`, `setupEnvironment` and `findOwnNode`, so they
    // are stored before any section runs.
    m_applyAmbient = applyAmbient;
    m_prefix = namePrefix;
    if (!m_document)
        return false;

    TiXmlElement* root = m_document->FirstChildElement();
    // A document with no element still counts as a successful, empty load.
    if (!root)
        return true;

    bool camerasDone = false;
    // A scene manager is created only when none was given. If the file describes one,
    // `createSceneManager` also supplies the parent node and may create the cameras itself.
    if (!m_sceneManager) {
        if (root->FirstChildElement("sceneManager"))
            parent = createSceneManager(root, camerasDone);
        else
            m_sceneManager = Root::getSingleton().createSceneManager();
    }
    if (!parent)
        parent = m_sceneManager->getRootSceneNode()->createChildSceneNode();
    // Kept so that `findOwnNode` limits static geometry to nodes below this one.
    m_parent = parent;

    // Wraps one section. Any failure inside is logged and rethrown as a single engine exception
    // naming the section, so the sections after it are not loaded.
    auto guarded = [&](const char* what, auto&& body) {
        try {
            body();
        } catch (const std::exception& e) {
            // The cause first, then the section's own line.
            LogNormal(std::string("OSMSceneLoader: ") + e.what());
            LogNormal(std::string("Error while loading ") + what);
            OGRE_EXCEPT(Exception::ERR_RT_ASSERTION_FAILED,
                        std::string("OSMSceneLoader: Error while loading ") + what, "OSMScene::createScene");
        } catch (...) {
            LogNormal(std::string("Error while loading ") + what);
            OGRE_EXCEPT(Exception::ERR_RT_ASSERTION_FAILED,
                        std::string("OSMSceneLoader: Error while loading ") + what, "OSMScene::createScene");
        }
    };

    // The order matters: nodes made by entities, lights, cameras and helpers must exist before
    // static geometry looks them up. Environment and static geometry run outside the guard.
    if (TiXmlElement* e = root->FirstChildElement("entities"))
        guarded("entities", [&] { createEntities(e, parent, progress); });
    if (TiXmlElement* e = root->FirstChildElement("lights"))
        guarded("lights", [&] { createLights(e, parent); });
    // Skipped when `createSceneManager` already made the cameras, which would otherwise be created
    // twice.
    if (!camerasDone)
        if (TiXmlElement* e = root->FirstChildElement("cameras"))
            guarded("cameras", [&] { createCameras(e, parent); });
    if (TiXmlElement* e = root->FirstChildElement("helpers"))
        guarded("helpers", [&] { createHelpers(e, parent); });
    if (TiXmlElement* e = root->FirstChildElement("shapes"))
        guarded("shapes", [&] { createShapes(e, parent); });
    if (TiXmlElement* e = root->FirstChildElement("skeletal_animations")) {
        guarded("external animations", [&] {
            const std::set<ResourceHandle> animated = loadSkeletalAnimations(e);
            if (animated.empty())
                return;
            // Every entity in the scene manager is checked, not only this file's, so any entity
            // sharing a skeleton that gained animations sees the new animation states.
            for (const auto& entry : m_sceneManager->getMovableObjects("Entity")) {
                Entity* entity = static_cast<Entity*>(entry.second);
                if (entity->hasSkeleton() && animated.count(entity->getSkeleton()->getHandle()))
                    entity->refreshAvailableAnimationState();
            }
        });
    }

    // Runs even when no environment elements exist; `setupEnvironment` itself returns early for a
    // missing sky.
    setupEnvironment(root);

    if (TiXmlElement* e = root->FirstChildElement("staticGeometry"))
        createStaticGeometry(e);
    return true;
}

SceneNode* OSMScene::createNode(TiXmlElement* element, SceneNode* parent)
{
    const char* rawName = element->Attribute("name");
    // Without a name no node is made. Entity, light and camera readers check the name before
    // calling, while helpers and targets test for null.
    if (!rawName)
        return nullptr;
    // For example, prefix "m1" and name "Box01" give "m1.Box01", so two loads with different
    // prefixes do not clash.
    const std::string nodeName = m_prefix + "." + rawName;

    SceneNode* node = nullptr;
    if (const char* parentValue = element->Attribute("parent")) {
        const std::string parentName = m_prefix + "." + parentValue;
        // A parent named before its own element appears is created here under `parent`. When its
        // element arrives later, `createNode` finds and reuses that node and sets its transform
        // then.
        SceneNode* parentNode = m_sceneManager->hasSceneNode(parentName) ? m_sceneManager->getSceneNode(parentName)
                                                                         : parent->createChildSceneNode(parentName);
        if (m_sceneManager->hasSceneNode(nodeName)) {
            node = m_sceneManager->getSceneNode(nodeName);
            // A file whose "parent" chain leads back to the node itself would
            // make the node its own ancestor; the engine would recurse forever.
            if (WouldCloseLoop(node, parentNode))
                OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS,
                            "OSMSceneLoader: node '" + nodeName + "' would become its own ancestor",
                            "OSMScene::createNode");
            // A node that already exists is moved under the named parent, so the file's last
            // "parent" for a name decides where it hangs.
            if (node->getParent() != parentNode) {
                if (Node* old = node->getParent())
                    old->removeChild(node);
                parentNode->addChild(node);
            }
        } else {
            node = parentNode->createChildSceneNode(nodeName);
        }
    } else if (m_sceneManager->hasSceneNode(nodeName)) {
        node = m_sceneManager->getSceneNode(nodeName);
    } else {
        node = parent->createChildSceneNode(nodeName);
    }

    // Each transform part is set only when its element exists; a reused node keeps its earlier
    // values for the missing ones.
    if (TiXmlElement* e = element->FirstChildElement("position"))
        node->setPosition(ReadVector(e));
    if (TiXmlElement* e = element->FirstChildElement("rotation"))
        node->setOrientation(ReadQuaternion(e));
    if (TiXmlElement* e = element->FirstChildElement("scale"))
        node->setScale(ReadVector(e, 1));

    // Reported before the node's animations are read.
    if (m_callbacks)
        m_callbacks->OnNodeCreate(node, element);

    if (TiXmlElement* e = element->FirstChildElement("animations"))
        createNodeAnimations(e, node);
    return node;
}

void OSMScene::createNodeAnimations(TiXmlElement* animations, SceneNode* node)
{
    for (TiXmlElement* a = animations->FirstChildElement(); a; a = a->NextSiblingElement()) {
        const std::string name = AttrText(a, "name");
        Animation* animation = nullptr;
        // Animations are shared by name across nodes. Only the first node that names one sets its
        // length; later nodes add tracks to it.
        if (m_sceneManager->hasAnimation(name)) {
            animation = m_sceneManager->getAnimation(name);
        } else {
            animation = m_sceneManager->createAnimation(name, AttrReal(a, "length"));
            animation->setInterpolationMode(Animation::IM_LINEAR);
        }
        // Tracks of one shared animation are numbered in the order nodes join it.
        const unsigned short handle = static_cast<unsigned short>(animation->getNumNodeTracks() + 1);
        NodeAnimationTrack* track = animation->createNodeTrack(handle, node);
        // Every child element of an animation is taken as a keyframe at its "time", which defaults
        // to 0.
        for (TiXmlElement* k = a->FirstChildElement(); k; k = k->NextSiblingElement()) {
            TransformKeyFrame* key = track->createNodeKeyFrame(AttrReal(k, "time"));
            if (TiXmlElement* p = k->FirstChildElement("position"))
                key->setTranslate(ReadVector(p));
            if (TiXmlElement* r = k->FirstChildElement("rotation"))
                key->setRotation(ReadQuaternion(r));
            if (TiXmlElement* s = k->FirstChildElement("scale"))
                key->setScale(ReadVector(s, 1));
        }
    }
}

void OSMScene::createEntities(TiXmlElement* section, SceneNode* parent, OSMProgressFunction progress)
{
    int count = 0;
    // Counting is done only when progress is reported. Reports run from 0 upward and never reach
    // 1: with 4 entities they are 0, 0.25, 0.5 and 0.75.
    if (progress)
        for (TiXmlElement* e = section->FirstChildElement(); e; e = e->NextSiblingElement())
            ++count;

    int index = 0;
    for (TiXmlElement* e = section->FirstChildElement(); e; e = e->NextSiblingElement(), ++index) {
        if (progress)
            progress(static_cast<float>(index) / static_cast<float>(count));
        const char* name = e->Attribute("name");
        const std::string meshFile = AttrText(e, "filename");
        if (!name) {
            LogNormal("OSMSceneLoader: an entity without a name is skipped");
            continue;
        }
        // The entity name carries the parent's name, the node name does not:
        // two entities of one name under different parents share one node.
        const std::string entityName = m_prefix + AttrText(e, "parent") + "." + name;

        // Meshes come from `m_meshGroup`, set to the default group by the constructor.
        MeshPtr mesh = MeshManager::getSingleton().load(meshFile, m_meshGroup, HardwareBuffer::HBU_STATIC_WRITE_ONLY,
                                                        HardwareBuffer::HBU_STATIC_WRITE_ONLY, false, false);
        Entity* entity = m_sceneManager->createEntity(entityName, mesh);
        // Every loaded entity gets visibility flags 1.
        entity->setVisibilityFlags(1);
        // Shadows are cast unless the attribute says "no"; a missing attribute casts.
        entity->setCastShadows(!AttrIs(e, "CastShadows", "no"));

        SceneNode* node = createNode(e, parent);
        // Attaching happens after the entity is created, so a duplicate name throws with the
        // entity already made; the `guarded` wrapper then stops the section.
        AttachToNode(node, entity);
        if (m_callbacks)
            m_callbacks->OnEntityCreate(entity, e);
        m_entities.push_back(entity);
    }
}

void OSMScene::createTarget(TiXmlElement* objectElement, SceneNode* objectNode, SceneNode* parent)
{
    TiXmlElement* target = objectElement->FirstChildElement("target");
    if (!target)
        return;
    SceneNode* targetNode = createNode(target, parent);
    if (!targetNode) {
        LogNormal("OSMSceneLoader: a target without a name is skipped");
        return;
    }
    // The object's local -Z axis turns to follow the target node, with no offset.
    objectNode->setAutoTracking(true, targetNode, Vector3::NEGATIVE_UNIT_Z, Vector3::ZERO);
    if (m_callbacks)
        m_callbacks->OnHelperCreate(targetNode, target);
}

void OSMScene::createLights(TiXmlElement* section, SceneNode* parent)
{
    for (TiXmlElement* e = section->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!e->Attribute("name")) {
            LogNormal("OSMSceneLoader: a light without a name is skipped");
            continue;
        }
        // Light names carry no prefix, unlike camera and node names, so two loads of one file
        // would ask for the same light name.
        Light* light = m_sceneManager->createLight(AttrText(e, "name"));
        if (!light)
            continue;
        // -Z is set first so every light type shines along its node's -Z, which a rotation element
        // or a target then aims.
        light->setDirection(Vector3::NEGATIVE_UNIT_Z);

        if (AttrIs(e, "type", "omni")) {
            light->setType(Light::LT_POINT);
        } else if (AttrIs(e, "type", "spot")) {
            light->setType(Light::LT_SPOTLIGHT);
            // Hotspot and falloff are read as degrees, both 0 when missing, with a falloff
            // exponent of 1.
            light->setSpotlightRange(Degree(AttrReal(e, "hotspot")), Degree(AttrReal(e, "falloff")), 1.0f);
            light->setDirection(Vector3::NEGATIVE_UNIT_Z);
        } else if (AttrIs(e, "type", "directional")) {
            light->setType(Light::LT_DIRECTIONAL);
        }
        // A light is visible only when "on" is "true" in any case; a missing attribute leaves it
        // hidden.
        light->setVisible(AttrIs(e, "on", "true"));
        light->setCastShadows(!AttrIs(e, "CastShadows", "no"));

        if (TiXmlElement* c = e->FirstChildElement("color"))
            light->setDiffuseColour(ReadColour(c));
        if (TiXmlElement* c = e->FirstChildElement("specular"))
            light->setSpecularColour(ReadColour(c));
        // Missing attenuation terms are 0, so an element with only "range" gives no falloff terms.
        if (TiXmlElement* a = e->FirstChildElement("attenuation"))
            light->setAttenuation(AttrReal(a, "range"), AttrReal(a, "constant"), AttrReal(a, "linear"),
                                  AttrReal(a, "quadratic"));

        SceneNode* node = createNode(e, parent);
        AttachToNode(node, light);
        createTarget(e, node, parent);

        if (m_callbacks)
            m_callbacks->OnLightCreate(light, e);
        m_lights.push_back(light);
    }
}

void OSMScene::createCameras(TiXmlElement* section, SceneNode* parent)
{
    for (TiXmlElement* e = section->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!e->Attribute("name")) {
            LogNormal("OSMSceneLoader: a camera without a name is skipped");
            continue;
        }
        // Camera names are prefixed with "." like node names, e.g. "m1.Cam01".
        Camera* camera = m_sceneManager->createCamera(m_prefix + "." + AttrText(e, "name"));
        if (!camera)
            continue;
        // A field of view of 0 or a half turn makes no projection.
        camera->setFOVy(Radian(Math::Clamp(AttrReal(e, "FOV", Math::HALF_PI / 2), 0.01f, Math::PI - 0.01f)));
        // Every camera gets a near clip distance of 0.1, whatever the file says.
        camera->setNearClipDistance(0.1f);

        SceneNode* node = createNode(e, parent);
        AttachToNode(node, camera);
        createTarget(e, node, parent);

        // The check comes after the camera is attached, so the camera and its node exist when this
        // throws.
        if (!m_window)
            OGRE_EXCEPT(Exception::ERR_RT_ASSERTION_FAILED,
                        "OSMSceneLoader: RenderWindow not valid, \t\t\t\tIf the RenderWindow was not auto created, "
                        "\t\t\t\tyou must add it in the OSMScene object contructor",
                        "OSMScene::createCameras");
        // Only the first camera gets a viewport, and only while the window has none; later cameras
        // get no viewport or aspect ratio here.
        if (m_window->getNumViewports() == 0) {
            Viewport* viewport = m_window->addViewport(camera, 0);
            // The zero check keeps the aspect ratio from dividing by a zero height.
            if (viewport->getActualHeight() > 0)
                camera->setAspectRatio(Real(viewport->getActualWidth()) / Real(viewport->getActualHeight()));
        }

        if (m_callbacks)
            m_callbacks->OnCameraCreate(camera, e);
        m_cameras.push_back(camera);
    }
}

void OSMScene::createHelpers(TiXmlElement* section, SceneNode* parent)
{
    for (TiXmlElement* e = section->FirstChildElement(); e; e = e->NextSiblingElement()) {
        SceneNode* node = createNode(e, parent);
        if (!node) {
            LogNormal("OSMSceneLoader: a helper without a name is skipped");
            continue;
        }
        if (m_callbacks)
            m_callbacks->OnHelperCreate(node, e);
    }
}

void OSMScene::createShapes(TiXmlElement* section, SceneNode* parent)
{
    // Without callbacks, shapes are not read at all.
    if (!m_callbacks)
        return;
    for (TiXmlElement* e = section->FirstChildElement(); e; e = e->NextSiblingElement()) {
        TiXmlElement* points = e->FirstChildElement("points");
        if (!points)
            continue;
        SimpleSpline spline;
        // Automatic calculation is off so the tangents are computed once after all points are
        // added, not after each point.
        spline.setAutoCalculate(false);
        for (TiXmlElement* p = points->FirstChildElement(); p; p = p->NextSiblingElement())
            spline.addPoint(ReadVector(p));
        spline.recalcTangents();
        m_callbacks->OnShapeCreate(spline);
    }
}

std::set<ResourceHandle> OSMScene::loadSkeletalAnimations(TiXmlElement* section)
{
    std::set<ResourceHandle> result;
    for (TiXmlElement* s = section->FirstChildElement(); s; s = s->NextSiblingElement()) {
        const std::string skeletonName = AttrText(s, "name");
        SkeletonManager& skeletons = SkeletonManager::getSingleton();
        // The mesh group is tried first, then the autodetect group. A skeleton that is missing or
        // not loaded is skipped with no log.
        SkeletonPtr skeleton = skeletons.getByName(skeletonName, m_meshGroup);
        if (!skeleton)
            skeleton = skeletons.getByName(skeletonName, ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
        if (!skeleton || !skeleton->isLoaded())
            continue;
        for (TiXmlElement* a = s->FirstChildElement(); a; a = a->NextSiblingElement())
            if (const char* file = a->Attribute("name"))
                addAnimation(skeleton.get(), file);
        // The handle is recorded even when the skeleton has no animation children, so its entities
        // are still refreshed.
        result.insert(skeleton->getHandle());
    }
    return result;
}

void OSMScene::addAnimation(Skeleton* skeleton, const std::string& fileName)
{
    DataStreamPtr stream = OpenInAnyGroup(fileName);
    OSMAnimSerializer serializer;
    serializer.ImportAnimations(stream, skeleton);
}

void OSMScene::setupEnvironment(TiXmlElement* root)
{
    if (TiXmlElement* e = root->FirstChildElement("lightColor"))
        if (m_applyAmbient)
            m_sceneManager->setAmbientLight(ReadColour(e));
    // "bkgcolor" is accepted and has no effect.

    TiXmlElement* sky = root->FirstChildElement("skyTechnique");
    if (!sky)
        return;
    const int type = AttrInt(sky, "type");
    const std::string material = AttrText(sky, "material");
    // A material of a single space means no sky, and the sky settings are left untouched.
    if (material == " ")
        return;
    const bool drawFirst = AttrBool(sky, "drawFirst");
    const Real tiling = AttrReal(sky, "tiling");
    const Real scale = AttrReal(sky, "scale");
    const Real dist = AttrReal(sky, "dist");
    const Real bow = AttrReal(sky, "bow");
    // The segment counts size the sky mesh: kept within what a sky needs.
    const int xSegments = Math::Clamp(AttrInt(sky, "xSegments", 1), 1, 256);
    const int ySegments = Math::Clamp(AttrInt(sky, "ySegments", 1), 1, 256);
    // The plane faces down (normal 0, -1, 0) at distance `dist`; only the sky-plane case uses it.
    const Plane plane(Vector3(0, -1, 0), dist);
    const String& group = ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;

    // Each sky type disables the other two, so the last file's sky wins. Any other type leaves the
    // sky as it was.
    switch (type) {
    case 1:
        m_sceneManager->setSkyPlane(true, plane, material, scale, tiling, drawFirst, bow, xSegments, ySegments, group);
        m_sceneManager->setSkyBoxEnabled(false);
        m_sceneManager->setSkyDomeEnabled(false);
        break;
    case 2:
        m_sceneManager->setSkyBox(true, material, dist, drawFirst, Quaternion::IDENTITY, group);
        m_sceneManager->setSkyPlaneEnabled(false);
        m_sceneManager->setSkyDomeEnabled(false);
        break;
    case 3:
        m_sceneManager->setSkyDome(true, material, bow, tiling, dist, drawFirst, Quaternion::IDENTITY, xSegments,
                                   ySegments, -1, group);
        m_sceneManager->setSkyPlaneEnabled(false);
        m_sceneManager->setSkyBoxEnabled(false);
        break;
    default:
        break;
    }
}

SceneNode* OSMScene::createSceneManager(TiXmlElement* root, bool& camerasDone)
{
    TiXmlElement* sm = root->FirstChildElement("sceneManager");
    // The file's scene type mask (1 << (type - 1)) chose among the engine's old
    // scene types; today every type is the generic manager.
    m_sceneManager = Root::getSingleton().createSceneManager();
    SceneNode* parent = m_sceneManager->getRootSceneNode()->createChildSceneNode();

    if (TiXmlElement* s = root->FirstChildElement("shadowTechnique")) {
        m_sceneManager->setShadowTechnique(ShadowTechniqueFromFile(AttrInt(s, "type")));
        // The texture size is clamped to 16..8192 (default 512) and the count to 1..8 (default 1).
        m_sceneManager->setShadowTextureSettings(static_cast<uint16>(Math::Clamp(AttrInt(s, "tex_size", 512), 16, 8192)),
                                                 static_cast<uint16>(Math::Clamp(AttrInt(s, "tex_count", 1), 1, 8)),
                                                 PF_X8R8G8B8);
        if (TiXmlElement* c = s->FirstChildElement("color"))
            m_sceneManager->setShadowColour(ReadColour(c));
    }
    if (TiXmlElement* f = root->FirstChildElement("fogMode")) {
        TiXmlElement* c = f->FirstChildElement("color");
        // A missing colour gives white fog, and missing density or range values are 0.
        m_sceneManager->setFog(FogModeFromFile(AttrInt(f, "type")), c ? ReadColour(c) : ColourValue::White,
                               AttrReal(f, "density"), AttrReal(f, "linearStart"), AttrReal(f, "linearEnd"));
    }
    // The cameras are made here, before world geometry is set, and `camerasDone` keeps
    // `createScene` from making them again.
    if (const char* world = sm->Attribute("worldGeometry")) {
        if (TiXmlElement* cameras = root->FirstChildElement("cameras"))
            createCameras(cameras, parent);
        camerasDone = true;
        // Type 2 needs at least one camera. The first camera goes to viewport 0 and is passed as
        // "PrimaryCamera" before `setWorldGeometry`.
        if (AttrInt(sm, "type") == 2) {
            if (m_cameras.empty())
                OGRE_EXCEPT(Exception::ERR_RT_ASSERTION_FAILED,
                            "OSMSceneLoader: Scene dont contain cameras, \t\t\t\t\tTerrain Scene Manager needs a "
                            "camera to initialize",
                            "OSMScene::createSceneManager");
            if (m_window && m_window->getNumViewports() > 0)
                m_window->getViewport(0)->setCamera(m_cameras.front());
            Camera* primary = m_cameras.front();
            m_sceneManager->setOption("PrimaryCamera", primary);
        }
        m_sceneManager->setWorldGeometry(world);
    }
    // The returned node becomes the parent for all of the file's objects in `createScene`.
    return parent;
}

SceneNode* OSMScene::findOwnNode(const std::string& name) const
{
    // The file names its nodes as written; the loader's own nodes carry the
    // prefix, so the prefixed name is tried as well. Only nodes below the
    // node this file was built under qualify: a name must never reach the
    // scene's root or another object's nodes.
    for (const std::string& candidate : {name, m_prefix + "." + name}) {
        if (!m_sceneManager->hasSceneNode(candidate))
            continue;
        SceneNode* node = m_sceneManager->getSceneNode(candidate);
        // A node qualifies only when it lies strictly below `m_parent`, so a name matching
        // `m_parent` itself or any node outside its subtree gives null.
        if (node != m_parent && IsInSubtree(node, m_parent))
            return node;
    }
    return nullptr;
}

void OSMScene::destroySourceNode(SceneNode* node)
{
    // Node animations of the file may drive the node; their tracks would
    // keep pointing at it.
    for (const auto& entry : m_sceneManager->getAnimations()) {
        Animation* animation = entry.second;
        // Handles are collected first and destroyed afterwards, so the track list is not changed
        // while it is being walked.
        std::vector<unsigned short> handles;
        for (const auto& track : animation->_getNodeTrackList())
            if (track.second->getAssociatedNode() == node)
                handles.push_back(track.first);
        for (unsigned short handle : handles)
            animation->destroyNodeTrack(handle);
    }
    // The node is destroyed only after no track of any animation points at it.
    m_sceneManager->destroySceneNode(node);
}

void OSMScene::createStaticGeometry(TiXmlElement* section)
{
    for (TiXmlElement* e = section->FirstChildElement(); e; e = e->NextSiblingElement()) {
        StaticGeometry* geometry = m_sceneManager->createStaticGeometry(AttrText(e, "name"));
        // A missing "distance" is 0.
        geometry->setRenderingDistance(AttrReal(e, "distance"));
        geometry->setCastShadows(!AttrIs(e, "CastShadows", "no"));
        if (TiXmlElement* r = e->FirstChildElement("regionSize"))
        {
            // Regions are found by dividing by their size: never by zero.
            Vector3 size = ReadVector(r, 1000);
            for (int i = 0; i < 3; ++i)
                size[i] = std::max<Real>(size[i], 1);
            geometry->setRegionDimensions(size);
        }

        std::vector<SceneNode*> nodes;
        if (TiXmlElement* list = e->FirstChildElement("nodes")) {
            for (TiXmlElement* n = list->FirstChildElement(); n; n = n->NextSiblingElement()) {
                SceneNode* node = findOwnNode(AttrText(n, "name"));
                if (!node) {
                    LogNormal("OSMSceneLoader: static geometry node '" + AttrText(n, "name") + "' not found");
                    continue;
                }
                // A node named twice is added only once, so it is neither built twice nor
                // destroyed twice below.
                if (std::find(nodes.begin(), nodes.end(), node) != nodes.end())
                    continue;
                // The node and everything below it are hidden, so only the built geometry is
                // drawn.
                node->setVisible(false, true);
                geometry->addSceneNode(node);
                nodes.push_back(node);
            }
        }
        // Built even when no nodes were found.
        geometry->build();

        // When the callback returns true, the source nodes are kept hidden; without callbacks, or
        // on false, they are destroyed along with their animation tracks.
        const bool keep = m_callbacks && m_callbacks->OnStaticGeometryCreate(geometry, nodes);
        if (!keep)
            for (SceneNode* node : nodes)
                destroySourceNode(node);
    }
}
