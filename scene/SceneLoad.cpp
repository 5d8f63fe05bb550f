// Loading and unloading the scene, and the scene record's lifetime.
#include "actors/CollisionMasks.h"
#include "arbor/Forest.h"
#include "core/Log.h"
#include "core/ViewHelpers.h"
#include "effects/GfxEffects.h"
#include "effects/Grass.h"
#include "effects/Outdoor.h"
#include "game/GameWorld.h"
#include "physics/World.h"
#include "scene/Camera.h"
#include "scene/FrameKinds.h"
#include "scene/MaterialManager.h"
#include "scene/ModelManager.h"
#include "scene/OSM.h"
#include "scene/Scene.h"
#include "scene/SceneInternal.h"
#include "ui/IngameHud.h"
#include "ui/OverlayManager.h"

#include <OgreArchiveManager.h>
#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreRenderTarget.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>

#include <algorithm>
#include <cctype>
#include <new>

namespace {

// The OSM reader's progress is the loader screen's stage 0.
void ReportSceneFileProgress(float fraction)
{
    g_OverlayManager.UpdateLoader(0, fraction);
}

// Renders viewport 0 of the main window once, when there is one.
void RenderMainViewport()
{
    // Renders outside the main loop. Nothing happens without viewport 0 or without a camera on it,
    // and the target's frame statistics are left unchanged.
    Ogre::Viewport* viewport = GetWindowViewport(0);
    if (!viewport || !viewport->getCamera())
        return;
    Ogre::RenderTarget* target = viewport->getTarget();
    target->_beginUpdate();
    target->_updateViewport(viewport, false);
    target->_endUpdate();
}

// Places the camera's node at eye looking at target (engine axes).
void PlaceCamera(Ogre::SceneNode* node, const Ogre::Vector3& eye, const Ogre::Vector3& target)
{
    node->setPosition(eye);
    // The target is in world space, so a node under a moved parent still looks at the given point.
    node->lookAt(target, Ogre::Node::TS_WORLD);
}

// A half-registered scene package would stand in the way of the next try:
// the group goes, and so does the engine's cached archive of its package (a
// package that was missing would otherwise stay empty until the game ends).
void ForgetSceneGroup(const std::string& group)
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists(group))
        return;
    // Archive names are gathered before the group is destroyed, because the group's location list
    // goes with it.
    std::vector<std::string> archives;
    for (const auto& location : groups.getResourceLocationList(group))
        archives.push_back(location.archive->getName());
    groups.destroyResourceGroup(group);
    for (const std::string& archive : archives)
        Ogre::ArchiveManager::getSingleton().unload(archive);
}

std::string LowerCase(const char* text)
{
    // Each character is converted through unsigned char so that bytes above 127 never reach
    // tolower as negative values.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

std::string C_Scene::GetResourceGroup() const
{
    return rootFrame ? rootFrame->GetResourceGroup() : std::string();
}

bool C_Scene::IsLoaded() const
{
    return rootFrame && rootFrame->IsLoaded();
}

void CreateScene(C_GameWorld& world)
{
    // The nothrow new leaves world.scene null when allocation fails.
    world.terrain.model = nullptr;
    world.terrain.geom = nullptr;
    world.terrain.data = nullptr;
    world.terrain.geomData = {};
    world.scene = new (std::nothrow) C_Scene();
}

void DestroyScene(C_GameWorld& world)
{
    if (C_Scene* scene = world.scene) {
        // The defaulted destructor releases nothing, so the camera's reference is dropped here.
        if (scene->camera)
            scene->camera->Release();
        scene->camera = nullptr;
        delete scene;
        world.scene = nullptr;
    }
    DestroyTerrain(world.terrain);
}

bool C_Scene::Load(C_GameWorld& world, const char* sceneName)
{
    // This check runs before anything is unloaded, so a missing name leaves the current scene in
    // place.
    if (!sceneName || !*sceneName) {
        LogMessage("C_Scene::Load: no scene name");
        return false;
    }
    SceneStep("LoaderStart");
    g_OverlayManager.UpdateLoader(5, 0.0f);

    SceneStep("Unload");
    Unload(world);

    Ogre::SceneManager* sceneManager = GetFrameSceneManager();
    if (!sceneManager) {
        LogMessage("C_Scene::Load: no scene manager for scene '%s'", sceneName);
        return false;
    }

    SceneStep("CreateRoot");
    Ogre::SceneNode* rootNode = sceneManager->getRootSceneNode()->createChildSceneNode(
        MakeFrameNodeName(sceneManager, "PrimarySector"), Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    rootFrame = new (std::nothrow) C_OSM(rootNode, FRAME_SCENE_ROOT);
    if (!rootFrame) {
        // If the root frame cannot be allocated, the node just created is destroyed again.
        sceneManager->destroySceneNode(rootNode);
        return false;
    }

    SceneStep("LoadOSM");
    bool loaded = false;
    try {
        // Engine and standard exceptions from the reader are logged and count as a failed load.
        loaded = rootFrame->Load(sceneName, "scene", ReportSceneFileProgress, true);
    } catch (const Ogre::Exception& e) {
        LogMessage("scene '%s' not loaded: %s", sceneName, e.getFullDescription().c_str());
    } catch (const std::exception& e) {
        LogMessage("scene '%s' not loaded: %s", sceneName, e.what());
    }
    if (!loaded) {
        rootFrame->Release();
        rootFrame = nullptr;
        // The group name uses the scene name as given, so "Test" gives "sceneTest", not the
        // lower-cased form stored below.
        ForgetSceneGroup(std::string("scene") + sceneName);
        return false;
    }

    // The name is stored only after a successful load; for example, "Test" becomes "test".
    name = LowerCase(sceneName);

    SceneStep("CreateWorld");
    sys::physics::S_WorldSettings settings;
    settings.gravity[0] = 0.0f;
    settings.gravity[1] = 0.0f;
    // Gravity points along the game's -z, its vertical axis, since engine x and z are the game's x
    // and y. A step of 0.02 seconds gives 50 steps per second.
    settings.gravity[2] = -9.81f;
    settings.stepLength = 0.02f;
    settings.iterations = 16;
    settings.stepper = 1;
    sys::physics::C_World::Create(settings);
    InitCollisionMasks();

    SceneStep("LoadMaterials");
    // SetupFog comes after LoadSettings, so the fog it sets up uses the values loaded for this
    // scene.
    g_MaterialManager.Load();

    SceneStep("LoadStaticCollision");
    LoadStaticCollision(world);

    SceneStep("LoadSettings");
    LoadSettings(world);

    SceneStep("SetupFog");
    SetupFog(world);

    SceneStep("CollectTiles");
    const bool forestDrawing = GetForestDrawing();
    // The forest stays off during the warm-up renders, and its previous state is restored after
    // the loop.
    SetForestDrawing(false);
    std::vector<Ogre::Entity*> tiles;
    // Tiles are gathered from the scene manager's root node, so tiles anywhere in its tree count,
    // not only those under the new root.
    CollectTerrainTileEntities(sceneManager->getRootSceneNode(), tiles);
    Ogre::SceneNode* cameraNode = camera ? camera->GetNode() : nullptr;
    // The renders look straight down, which a fixed yaw axis cannot handle, so the fixed yaw axis
    // is off until after the loop.
    if (cameraNode)
        cameraNode->setFixedYawAxis(false);

    SceneStep("WarmUpTiles");
    const size_t count = tiles.size();
    for (size_t i = 0; i < count; ++i) {
        // Loader stage 3 climbs from 0 towards 1. With no tiles the loop never runs, so the
        // fraction never divides by zero.
        g_OverlayManager.UpdateLoader(3, static_cast<float>(i) / static_cast<float>(count));
        Ogre::Entity* entity = tiles[i];
        int row = 0, column = 0;
        if (!ParseTileName(entity->getName().c_str(), row, column)) {
            LogMessage("terrain tile '%s' has no row and column in its name; skipped", entity->getName().c_str());
            continue;
        }
        Ogre::SceneNode* node = entity->getParentSceneNode();
        C_Frame* frame = C_Frame::FromNode(node);
        // Only tiles whose node belongs to a visual frame enter the grid; other tile entities
        // still get their warm-up renders.
        if (frame && frame->GetType() == FRAME_VISUAL && IsTerrainTileEntity(entity))
            tileGrid.AddTile(row, column, frame);
        // Only tiles with an odd row and an odd column get renders. For example, row 3, column 5
        // does, while row 4 or column 2 does not, which is about one grid position in four.
        if (row % 2 == 1 && column % 2 == 1 && cameraNode && node) {
            // Two renders over the tile upload its textures under the loader screen.
            const Ogre::Vector3 p = node->_getDerivedPosition();
            // The eye sits 50 units across in x and z and 10 above the tile, looking straight
            // down. The second render keeps that orientation but moves the eye to 110 above the
            // tile.
            PlaceCamera(cameraNode, Ogre::Vector3(p.x + 50, p.y + 10, p.z + 50),
                        Ogre::Vector3(p.x + 50, p.y - 90, p.z + 50));
            RenderMainViewport();
            cameraNode->setPosition(p.x + 50, p.y + 110, p.z + 50);
            RenderMainViewport();
        }
    }

    SetForestDrawing(forestDrawing);
    if (cameraNode)
        cameraNode->setFixedYawAxis(true, Ogre::Vector3::UNIT_Y);

    SceneStep("ComputeOrigin");
    tileGrid.ComputeOrigin();
    return true;
}

void C_Scene::Unload(C_GameWorld& world)
{
    // Without a loaded root frame nothing is torn down, which also covers the first load.
    if (!IsLoaded())
        return;

    SceneStep("DestroyTerrain");
    DestroyTerrain(world.terrain);

    SceneStep("CloseInterface");
    // The HUD's map object pointer is cleared before the map views and overlays close.
    if (world.hud)
        world.hud->currentMapObject = nullptr;
    MapViewManager::ClearScene();
    g_OverlayManager.CloseAll();

    SceneStep("ClearTiles");
    tileGrid.Clear();

    SceneStep("DestroyForest");
    DestroyForest();

    SceneStep("ClearMaterials");
    g_MaterialManager.Clear();

    SceneStep("DestroyWorld");
    // The physics world goes before the collision records are freed, since ClearCollisionRecords
    // leaves the meshes to the world.
    sys::physics::C_World::Destroy();

    SceneStep("DestroyGrass");
    GetGrassManager()->Destroy();
    DestroySunFlare();

    SceneStep("ClearCollision");
    ClearCollisionRecords(world);

    SceneStep("ReleaseRoot");
    rootFrame->Release();
    rootFrame = nullptr;
    if (camera)
        camera->Release();
    camera = nullptr;
    // The light went with the scene's lights; the next scene must not reach it.
    sunLight = nullptr;

    SceneStep("DestroyAnimations");
    if (Ogre::SceneManager* sceneManager = GetFrameSceneManager()) {
        // Destroying every animation and animation state keeps Update's animation pass from
        // reaching nodes of the old scene.
        sceneManager->destroyAllAnimations();
        sceneManager->destroyAllAnimationStates();
    }

    SceneStep("ClearBakedTracks");
    C_ModelManager::Instance();
    ClearBakedTracks();
}

void WarmUpViewport(C_GameWorld& world)
{
    C_Scene* scene = world.scene;
    Ogre::SceneNode* node = scene && scene->camera ? scene->camera->GetNode() : nullptr;
    if (!node)
        return;
    const bool forestDrawing = GetForestDrawing();
    SetForestDrawing(false);
    node->setFixedYawAxis(false);
    // Position and orientation are saved and restored, so the single render from (0, 10, 0)
    // looking down leaves the camera where it was.
    const Ogre::Vector3 position = node->getPosition();
    const Ogre::Quaternion orientation = node->getOrientation();
    PlaceCamera(node, Ogre::Vector3(0, 10, 0), Ogre::Vector3(0, -90, 0));
    RenderMainViewport();
    node->setPosition(position);
    node->setOrientation(orientation);
    node->setFixedYawAxis(true, Ogre::Vector3::UNIT_Y);
    SetForestDrawing(forestDrawing);
}
