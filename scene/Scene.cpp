/*
 * Drives the loaded scene once per rendered frame and holds the helpers it shares with loading.
 * Update runs the forest camera, particle sweep, effects view, tile paging, node animations,
 * grass, terrain placement and tile distance flags in that order. While the world is suspended the
 * movement-dependent steps are skipped, and without an engine camera every step after the forest
 * camera is skipped. Terrain tiles are recognised by the fixed layout of their mesh names and by a
 * vertex program on their first material pass. SceneStep reports each step by name to an optional
 * hook.
 */
#include "scene/Scene.h"

#include "arbor/Forest.h"
#include "core/Application.h"
#include "core/EventListener.h"
#include "core/Random.h"
#include "core/RenderListeners.h"
#include "effects/GfxEffects.h"
#include "effects/Grass.h"
#include "game/GameWorld.h"
#include "scene/Camera.h"
#include "scene/OSM.h"
#include "scene/Particle.h"
#include "scene/SceneInternal.h"

#include <OgreAnimation.h>
#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>

float g_DistanceValue = 0.0f;

namespace {

// Seconds since program start on the scene animations' clock; never reset.
float g_SceneAnimationClock = 0.0f;
// Seconds since the tile distance flags were last refreshed.
float g_TileFlagTimer = 0.0f;

SceneStepHook g_stepHook = nullptr;

// Tile mesh names: "xsgm" at index 14, the row from index 18, the column from
// index 20 (rows 0..9) or 21 (rows 10..99).
constexpr size_t kTileFlagAt = 14;
// A one-digit row puts the column at index 20 and a two-digit row puts it at 21, so one separator
// character always follows the row.
constexpr size_t kTileRowAt = 18;
constexpr int kMaxTileIndex = 99;

// The digits at text[at] (at most two, since rows and columns stay below
// 100); false when there is none or a third digit follows.
bool ReadTileNumber(const char* text, size_t length, size_t at, int& out)
{
    // Reads one or two digits starting at the given index: "07" gives 7 and "12_" gives 12, while
    // "123" fails because a third digit follows.
    if (at >= length || !std::isdigit(static_cast<unsigned char>(text[at])))
        return false;
    int value = text[at] - '0';
    size_t end = at + 1;
    if (end < length && std::isdigit(static_cast<unsigned char>(text[end]))) {
        value = value * 10 + (text[end] - '0');
        ++end;
    }
    if (end < length && std::isdigit(static_cast<unsigned char>(text[end])))
        return false;
    if (value > kMaxTileIndex)
        return false;
    out = value;
    return true;
}

} // namespace

void SetSceneStepHook(SceneStepHook hook)
{
    g_stepHook = hook;
}

void SceneStep(const char* step)
{
    if (g_stepHook)
        g_stepHook(step);
}

void NormaliseDirection2D(float d[2])
{
    // For example (3, 4) has squared length 25 and becomes (0.6, 0.8). A vector whose squared
    // length is within 1e-8 of 1 is left unchanged.
    const float s = d[0] * d[0] + d[1] * d[1];
    if (std::fabs(s - 1.0f) < 1e-8f)
        return;
    if (s > 1e-8f) {
        const float length = std::sqrt(s);
        d[0] /= length;
        d[1] /= length;
    } else if (d[0] != 0.0f) {
        d[0] = d[0] < 0.0f ? -1.0f : 1.0f;
    } else {
        d[1] = d[1] < 0.0f ? -1.0f : 1.0f;
    }
}

C_Scene::C_Scene() = default;

// The tile grid's vectors free their storage with the record.
C_Scene::~C_Scene() = default;

void RemoveSceneCompositors()
{
    RemoveCompositors();
}

// The forest is drawn only while the input listener is active; the loader
// and the warm-up renders switch it off.
bool GetForestDrawing()
{
    return g_EventListener && g_EventListener->IsActive();
}

void SetForestDrawing(bool on)
{
    if (g_EventListener)
        g_EventListener->SetActive(on);
}

void C_Scene::Update(float seconds)
{
    Update(g_GameWorld, seconds);
}

void C_Scene::Update(C_GameWorld& world, float seconds)
{
    // While suspended, the forest camera, tile paging, grass and terrain placement are skipped,
    // but the particle sweep, effects view, animations and tile flags still run.
    const bool suspended = world.suspended != 0;
    if (!suspended) {
        SceneStep("ForestCamera");
        UpdateForestCamera(seconds);
    }
    Ogre::Camera* engineCamera = camera ? camera->GetCamera() : nullptr;
    // Without an engine camera the frame ends here, so the particle countdown, the animation clock
    // and the tile timer do not advance.
    if (!engineCamera)
        return;

    g_ParticleCheckTimer -= seconds;
    if (g_ParticleCheckTimer < 0.0f) {
        SceneStep("ParticleSweep");
        ReleaseFinishedParticles();
    }

    SceneStep("EffectsView");
    if (world.effects)
        world.effects->UpdateView(seconds);

    // Engine x and z are the game's x and y.
    const Ogre::Vector3 eye = engineCamera->getDerivedPosition();
    float position[2] = {eye.x, eye.z};
    if (!suspended) {
        SceneStep("TilePaging");
        UpdateTerrainTiles(world, position, false);
    }

    const Ogre::Vector3 look = engineCamera->getDerivedDirection();
    float direction[2] = {look.x, look.z};
    NormaliseDirection2D(direction);

    SceneStep("Animations");
    g_SceneAnimationClock += seconds;
    if (Ogre::SceneManager* sceneManager = GetFrameSceneManager()) {
        // Applying a node track moves each node relative to where it is, so every track's node
        // first goes back to its initial state; without the reset each frame would add to the
        // last. Every animation is applied at the same absolute clock time with full weight and
        // unit scale.
        for (const auto& entry : sceneManager->getAnimations()) {
            Ogre::Animation* animation = entry.second;
            for (const auto& track : animation->_getNodeTrackList())
                if (Ogre::Node* node = track.second->getAssociatedNode())
                    node->resetToInitialState();
            animation->apply(g_SceneAnimationClock, 1.0f, 1.0f);
        }
    }

    if (!suspended) {
        // The position is read again so that grass and terrain placement use the camera position
        // after this frame's animations.
        const Ogre::Vector3 again = engineCamera->getDerivedPosition();
        position[0] = again.x;
        position[1] = again.z;
        C_GrassManager* grass = GetGrassManager();
        if (grass->HasBlocks()) {
            SceneStep("Grass");
            grass->Update(position, direction);
        }
        SceneStep("TerrainPlacement");
        UpdateTerrainPlacement(position, world.terrain);
    }

    // The near switches of the tile materials, five times a second at most.
    g_TileFlagTimer += seconds;
    // Refreshes happen at most every 0.2 seconds. The timer goes back to zero instead of
    // subtracting 0.2, so any overshoot is dropped.
    if (g_TileFlagTimer > 0.2f) {
        SceneStep("TileFlags");
        tileGrid.UpdateNearFlags(engineCamera);
        g_TileFlagTimer = 0.0f;
    }
}

float GetSceneAnimationClock()
{
    return g_SceneAnimationClock;
}

void SetParentNodeOf(C_Frame* frame, const C_Scene& scene)
{
    if (frame)
        frame->SetParentNode(scene.rootFrame);
}

void C_Scene::SetCamera(C_GameWorld& world, C_Camera* newCamera)
{
    // The new camera gets its reference before the old one is released, so passing the current
    // camera again never drops its count to zero on the way.
    if (newCamera)
        newCamera->AddRef();
    if (camera)
        camera->Release();
    camera = newCamera;
    if (camera)
        camera->Activate();
}

void C_Scene::ApplyWeather(C_GameWorld& world, int mode)
{
    const char* preset = nullptr;
    // Mode 0, and modes 1 and 2 when there are no presets, all pass a null preset. With three
    // presets and a random value of 7, mode 2 picks index 1.
    switch (mode) {
    case 0:
        break;
    case 1:
        if (!weatherPresets.empty())
            preset = weatherPresets.front().c_str();
        break;
    case 2:
        if (!weatherPresets.empty())
            preset = weatherPresets[GameRand() % weatherPresets.size()].c_str();
        break;
    default:
        return;
    }
    ::ApplyWeather(nullptr, world.effects, preset);
}

bool ParseTileName(const char* name, int& row, int& column)
{
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    // A name needs at least 19 characters. If characters from index 18 read "3_5", the result is
    // row 3, column 5; if they read "12_07", the result is row 12, column 7.
    if (length <= kTileFlagAt + 4 || strncasecmp(name + kTileFlagAt, "xsgm", 4) != 0)
        return false;
    int r = 0, c = 0;
    if (!ReadTileNumber(name, length, kTileRowAt, r))
        return false;
    if (!ReadTileNumber(name, length, r <= 9 ? kTileRowAt + 2 : kTileRowAt + 3, c))
        return false;
    row = r;
    column = c;
    return true;
}

bool IsTerrainTileEntity(Ogre::Entity* entity)
{
    if (!entity || entity->getNumSubEntities() == 0)
        return false;
    // Only the first sub-entity's material, its first technique and that technique's first pass
    // are examined. An entity lacking any of them is not treated as a tile.
    const Ogre::MaterialPtr& material = entity->getSubEntity(0)->getMaterial();
    if (!material || material->getNumTechniques() == 0)
        return false;
    Ogre::Technique* technique = material->getTechnique(0);
    if (technique->getNumPasses() == 0)
        return false;
    return technique->getPass(0)->hasVertexProgram();
}

namespace {

// Unlike ParseTileName, this check also accepts a name that ends right after the flag, and it
// reads no digits.
bool HasTileFlag(const std::string& name)
{
    // Longer than 14 characters, with "xsgm" as characters 15 to 18.
    return name.size() >= kTileFlagAt + 4 && strncasecmp(name.c_str() + kTileFlagAt, "xsgm", 4) == 0;
}

} // namespace

void CollectTerrainTileEntities(Ogre::SceneNode* node, std::vector<Ogre::Entity*>& out)
{
    if (!node)
        return;
    const auto& objects = node->getAttachedObjects();
    // Attached objects are taken last to first, and only entities whose names carry the flag are
    // tested further. Child nodes are then visited in order and cast to scene nodes.
    for (size_t i = objects.size(); i-- > 0;) {
        Ogre::MovableObject* object = objects[i];
        if (object->getMovableType() != "Entity" || !HasTileFlag(object->getName()))
            continue;
        auto* entity = static_cast<Ogre::Entity*>(object);
        if (IsTerrainTileEntity(entity))
            out.push_back(entity);
    }
    for (Ogre::Node* child : node->getChildren())
        CollectTerrainTileEntities(static_cast<Ogre::SceneNode*>(child), out);
}
