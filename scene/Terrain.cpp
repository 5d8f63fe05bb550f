/*
 * Builds and maintains a scene's ground. CreateTerrain loads the far terrain model, moves its node
 * under the scene root and points its first two child meshes at the height map. It then converts
 * that same height map into a physics heightfield held by the S_TerrainRecord, and
 * UpdateTerrainPlacement moves the model in whole steps while feeding the shaders the matching
 * height-map coordinates. For the near ground, SetupTerrainTileMaterials walks the node tree and
 * gives each tile entity a seam scale, an optional distant LOD technique and a fog pass.
 * S_TerrainTileGrid stores tile frames by row and column, finds the tile holding a position and
 * hands the four surrounding baked textures to the effects.
 */
#include "scene/Terrain.h"

#include "arbor/Forest.h"
#include "core/EngineHelpers.h"
#include "core/Log.h"
#include "core/Math.h"
#include "core/Resources.h"
#include "core/ViewHelpers.h"
#include "effects/GfxEffects.h"
#include "effects/Outdoor.h"
#include "game/GameWorld.h"
#include "physics/Element.h"
#include "physics/RigidBody.h"
#include "scene/Camera.h"
#include "scene/Frame.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "scene/Scene.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreGpuProgramManager.h>
#include <OgreHighLevelGpuProgram.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <OgreMaterialManager.h>
#include <OgreMesh.h>
#include <OgrePass.h>
#include <OgrePixelFormat.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <OgreViewport.h>

#include <cmath>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace {

// 1 / 8192: a game unit in height-map texture coordinates.
constexpr float kHeightMapUnit = 0.00012207031f;
// The tile meshes are widened by this much so that neighbours overlap by a hair.
constexpr float kTileSeamScale = 1.000006f;
// Beyond this distance a tile uses its baked LOD technique.
constexpr float kTileLodDistance = 174.0f;
// Render queue group that every set-up tile entity is moved to.
constexpr int kTileRenderQueue = 40;
// A near switch not yet decided: the first refresh sets the material either way.
constexpr uint8_t kNearUnknown = 0xFF;

// Only the node's first attached object is examined: a node whose object 0 is not an entity yields
// null even if an entity is attached later. A null node or a node with no objects also gives null.
Ogre::Entity* FirstEntity(Ogre::SceneNode* node)
{
    if (!node || node->numAttachedObjects() == 0)
        return nullptr;
    Ogre::MovableObject* object = node->getAttachedObject(0);
    return object->getMovableType() == "Entity" ? static_cast<Ogre::Entity*>(object) : nullptr;
}

// Bounds-checked child lookup that returns null for a null node or an index past the last child,
// so callers can loop over the fixed indices 0 and 1 without checking how many children exist.
Ogre::SceneNode* ChildNode(Ogre::SceneNode* node, unsigned short index)
{
    if (!node || index >= node->numChildren())
        return nullptr;
    return static_cast<Ogre::SceneNode*>(node->getChild(index));
}

} // namespace

// ---- Heightfield ---------------------------------------------------------------------------------

int16_t HeightSample(float value)
{
    // The negated test sends NaN and every non-positive value to 0, because any comparison with
    // NaN is false. Example: 0.5 gives trunc(32767.5) - 32768 = -1, 0 gives -32768 and 1 gives
    // 32767, so the full int16 range is used.
    if (!(value > 0.0f)) // also NaN
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    // trunc(v * 65535) + 32768 taken modulo 65536 is trunc(v * 65535) - 32768 for v in [0, 1].
    return int16_t(int32_t(value * 65535.0f) - 32768);
}

// Flips the image vertically while converting, so source row 0 lands in the last target row. Both
// buffers must hold size x size values, and the row offsets are computed in size_t.
void ConvertHeightSamples(const float* pixels, int size, int16_t* samples)
{
    for (int j = 0; j < size; ++j) {
        const float* source = pixels + size_t(j) * size_t(size);
        int16_t* target = samples + size_t(size - 1 - j) * size_t(size);
        for (int i = 0; i < size; ++i)
            target[i] = HeightSample(source[i]);
    }
}

// Drops any previous heightfield first, so a failed build leaves the record empty rather than
// still holding the old one.
bool BuildTerrainHeightfield(S_TerrainRecord& record, const float* pixels, int width, int rows, float height)
{
    using namespace sys::physics;
    DropTerrainHeightfield(record);
    // Only the exact 2048 x 2048 size is accepted, because the data build below reads
    // kHeightMapSamples on each side from the buffer.
    if (!pixels || width != kHeightMapSamples || rows != kHeightMapSamples) {
        LogMessage("terrain: height map of %d x %d, not %d x %d floats: no heightfield", width, rows,
                   kHeightMapSamples, kHeightMapSamples);
        return false;
    }
    if (!g_World) {
        LogMessage("terrain: no physics world for the heightfield");
        return false;
    }
    // An infinite or NaN height range becomes 0, giving a flat heightfield at z 0 instead of
    // passing a non-finite scale to the physics library.
    if (!std::isfinite(height))
        height = 0.0f;
    record.data = dGeomHeightfieldDataCreate();
    std::vector<int16_t> samples(size_t(kHeightMapSamples) * kHeightMapSamples);
    ConvertHeightSamples(pixels, kHeightMapSamples, samples.data());
    // The library copies the samples; 2048 on each side over 8192 units, one
    // sample step being height / 65535.
    dGeomHeightfieldDataBuildShort(record.data, samples.data(), 1, kHeightMapSize, kHeightMapSize, kHeightMapSamples,
                                   kHeightMapSamples, height * 1.5259022e-5f, 0, 0, 0);
    // The geom is created outside any space; the element wrapping it is what joins the world,
    // through the static body below.
    record.geom = dCreateHeightfield(nullptr, record.data, 1);

    C_ElementManager& elements = g_World->Elements();
    // The heightfield stands upright in its own axes (Y up): turned -90 degrees
    // about X it lies in the game's Z-up world, centred on (4100, 4100) with
    // its samples between 0 and height.
    S_Matrix34 local;
    Mat34RotateXMinus90(local);
    // Elements 3, 7 and 11 are the translation column of the 3x4 matrix.
    local.m[3] = kHeightMapCentre;
    local.m[7] = kHeightMapCentre;
    // Samples run from -32768 to 32767 times height / 65535, which is about -height/2 to +height/2
    // around the geom's centre. Raising the centre by height / 2 puts them between 0 and height:
    // with height 300, -150..150 becomes 0..300.
    local.m[11] = height * 0.5f;
    C_RBElement* element =
        elements.CreateElement(kElementHeightMap, local, nullptr, record.geom, elements.DefaultMaterial(), 0);
    record.element = static_cast<C_RBHeightMapElement*>(element);
    record.height = height;
    element->SetLocalMatrix(local);
    element->UpdatePlacement();
    g_World->Bodies().StaticBody()->AddElement(element);
    record.geomData.kind = kGeomHeightMap;
    record.geomData.owner = nullptr;
    record.geomData.element = element;
    // The user data is the address of the record's own geomData, so the record must stay at the
    // same address for as long as the geom lives.
    dGeomSetData(record.geom, &record.geomData);
    return true;
}

// Loads the height map's pixels itself. The buffer is freed with delete[] on both the success and
// the wrong-format path, after the build has copied the samples.
void CreateTerrainHeightfield(S_TerrainRecord& record, const char* texture, float height)
{
    DropTerrainHeightfield(record);
    int width = 0, rows = 0, bytesPerPixel = 0, format = 0;
    uint8_t* pixels = LoadTexturePixels(texture ? texture : "", &width, &rows, &bytesPerPixel, &format);
    if (!pixels) {
        LogMessage("terrain: height map '%s' not found: no heightfield", texture ? texture : "");
        return;
    }
    // Only single-channel 32-bit float images are accepted; any other format is logged and skipped
    // rather than reinterpreted.
    if (format != Ogre::PF_FLOAT32_R || bytesPerPixel != 4) {
        LogMessage("terrain: height map '%s' is not single floats: no heightfield", texture);
    } else {
        BuildTerrainHeightfield(record, reinterpret_cast<const float*>(pixels), width, rows, height);
    }
    delete[] pixels;
}

// Each handle is nulled after release, so calling this on an empty or already dropped record only
// resets geomData.
void DropTerrainHeightfield(S_TerrainRecord& record)
{
    using namespace sys::physics;
    if (record.element) {
        // Without a world the element went with the world's static body
        // (which deletes its elements, and they their geoms): only forget it.
        if (g_World)
            g_World->Elements().DestroyElement(record.element); // detaches it and destroys the geom
        record.element = nullptr;
        record.geom = nullptr;
    } else if (record.geom) {
        dGeomDestroy(record.geom);
        record.geom = nullptr;
    }
    // The height data is destroyed after the geom or element that was built from it, so no live
    // geom refers to freed height data.
    if (record.data) {
        dGeomHeightfieldDataDestroy(record.data);
        record.data = nullptr;
    }
    record.geomData = sys::physics::S_GeomData{0, nullptr, nullptr};
}

// ---- Terrain model -------------------------------------------------------------------------------

int TerrainStep(float value)
{
    // NaN and infinities give step 0. The clamp keeps int(value) inside the int range, since
    // converting a float beyond that range is undefined.
    if (!std::isfinite(value))
        return 0;
    // Far outside the map the model simply stops following.
    if (value > 1.0e9f)
        value = 1.0e9f;
    else if (value < -1.0e9f)
        value = -1.0e9f;
    // Integer division truncates toward zero: 7 gives 4, -3 gives 0.
    return int(value) / kTerrainStep * kTerrainStep;
}

// Does nothing for a node without an entity or sub-entities. It stops quietly at any missing
// material, technique, pass or texture unit, by which point the bounds and detail scales are
// already set.
void SetupTerrainMesh(Ogre::SceneNode* node, const float detailScales[3], const char* texture)
{
    Ogre::Entity* entity = FirstEntity(node);
    if (!entity || entity->getNumSubEntities() == 0)
        return;
    // The shader moves the vertices anywhere: the mesh is never culled.
    entity->getMesh()->_setBounds(Ogre::AxisAlignedBox(Ogre::AxisAlignedBox::EXTENT_INFINITE), true);
    // Custom parameter 1 carries the three detail scales; parameter 0 holds the camera data set by
    // SetTerrainCameraParameter.
    entity->getSubEntity(0)->setCustomParameter(
        1, Ogre::Vector4(detailScales[0], detailScales[1], detailScales[2], 0.0f));
    // The material is looked up by the sub-mesh's material name in the mesh's group, falling back
    // to the sub-entity's current material when that lookup fails.
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(
        entity->getMesh()->getSubMesh(0)->getMaterialName(), entity->getMesh()->getGroup());
    if (!material)
        material = entity->getSubEntity(0)->getMaterial();
    if (!material || material->getNumTechniques() == 0)
        return;
    Ogre::Technique* technique = material->getTechnique(0);
    if (technique->getNumPasses() == 0 || technique->getPass(0)->getNumTextureUnitStates() == 0)
        return;
    Ogre::TextureUnitState* unit = technique->getPass(0)->getTextureUnitState(0);
    // The height map lives in group "texture", not in the model's own group:
    // the unit takes the texture itself.
    Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
    // An existing texture resource is fetched, or created, in group "texture" and bound directly.
    // Otherwise only the name is set, which is an empty name for a null texture.
    if (textures && texture && TextureResourceExists(texture)) {
        Ogre::TexturePtr map = textures->getByName(texture, "texture");
        if (!map)
            map = textures->create(texture, "texture");
        map->setTextureType(Ogre::TEX_TYPE_2D);
        unit->setTexture(map);
    } else {
        unit->setTextureName(texture ? texture : "", Ogre::TEX_TYPE_2D);
    }
}

// Parameter 0 holds the height-map coordinates of the model's current step in x and y, plus the
// height range, for the terrain shader.
void SetTerrainCameraParameter(Ogre::SceneNode* node, const float uv[2], float height)
{
    Ogre::Entity* entity = FirstEntity(node);
    if (entity && entity->getNumSubEntities() > 0)
        entity->getSubEntity(0)->setCustomParameter(0, Ogre::Vector4(uv[0], uv[1], height, 0.0f));
}

void UpdateTerrainPlacement(const float position[2], S_TerrainRecord& record)
{
    C_Frame* model = record.model;
    if (!model)
        return;
    const int sx = TerrainStep(position[0]);
    const int sy = TerrainStep(position[1]);
    // Only x and y follow the camera; the model stays at z 0.
    model->SetPosition(S_Vector3{float(sx), float(sy), 0.0f});
    // Example: position (5000.7, 4095) steps to (5000, 4092), and uv = ((5000 - 4096) / 8192,
    // (4092 - 4096) / 8192), about (0.1104, -0.00049). A uv of 0 is the step nearest the map's
    // centre.
    const float uv[2] = {float(sx - 4096) * kHeightMapUnit, float(sy - 4096) * kHeightMapUnit};
    Ogre::SceneNode* node = model->GetNode();
    for (unsigned short i = 0; i < 2; ++i)
        SetTerrainCameraParameter(ChildNode(node, i), uv, record.height);
}

// Starts from an empty record, so calling it again replaces the previous terrain. The heightfield
// is attempted even when the model fails to load.
void CreateTerrain(S_TerrainRecord& record, const char* model, float height, const float detailScales[3],
                   const char* texture)
{
    DestroyTerrain(record);
    auto* frame = new C_Model();
    bool loaded = false;
    try {
        // Load returns 0 on success. An Ogre exception thrown while loading is logged and treated
        // as a failure instead of propagating.
        loaded = model && frame->Load(model) == 0;
    } catch (const Ogre::Exception& e) {
        LogMessage("terrain: model '%s': %s", model, e.getDescription().c_str());
    }
    if (!loaded) {
        // The ground still collides; only the far ground is not drawn.
        LogMessage("terrain: model '%s' not loaded", model ? model : "");
        // The unused frame is released here, and the record keeps its null model.
        frame->Release();
    } else {
        record.model = frame;
        Ogre::SceneNode* node = frame->GetNode();
        // The model's node is detached from whatever parent it had and reattached under the scene
        // root's node when there is one; without a root it is left unparented.
        if (Ogre::SceneNode* parent = node->getParentSceneNode())
            parent->removeChild(node);
        if (C_Frame* root = g_FrameServices.sceneRoot)
            if (root->GetNode())
                root->GetNode()->addChild(node);
    }
    record.height = height;
    if (record.model) {
        Ogre::SceneNode* node = record.model->GetNode();
        for (unsigned short i = 0; i < 2; ++i)
            SetupTerrainMesh(ChildNode(node, i), detailScales, texture);
    }
    CreateTerrainHeightfield(record, texture, height);
}

void DestroyTerrain(S_TerrainRecord& record)
{
    if (record.model) {
        record.model->Release();
        record.model = nullptr;
    }
    DropTerrainHeightfield(record);
}

// ---- Fog -----------------------------------------------------------------------------------------

void ApplySceneFog(C_GameWorld& world, const float fogColour[3], const float fogRange[2], const float backdrop[3],
                   const float shadowColour[3])
{
    // Each target is optional: fog is set only with a scene manager, the backdrop only with
    // viewport 0, shadows only with effects, and the view distance only with a scene camera. The
    // forest light is always updated. The density argument 0 is unused by linear fog.
    if (Ogre::SceneManager* scene = GetFrameSceneManager())
        scene->setFog(Ogre::FOG_LINEAR, Ogre::ColourValue(fogColour[0], fogColour[1], fogColour[2], 1.0f), 0.0f,
                      fogRange[0], fogRange[1]);
    SetForestLight(fogColour, fogRange);
    if (Ogre::Viewport* viewport = GetWindowViewport(0))
        viewport->setBackgroundColour(Ogre::ColourValue(backdrop[0], backdrop[1], backdrop[2], 1.0f));
    if (world.effects)
        world.effects->SetupShadows(shadowColour);
    if (world.scene && world.scene->camera)
        ApplyViewDistance(world.scene->camera->GetCamera());
}

void C_Scene::SetupFog(C_GameWorld& world)
{
    // Tile materials get their fog passes before the fog values are applied; the scene number
    // picks each tile's baked texture name.
    if (Ogre::SceneManager* scene = GetFrameSceneManager())
        SetupTerrainTileMaterials(scene->getRootSceneNode(), sceneNumber);
    const float range[2] = {fogStart, fogEnd};
    ApplySceneFog(world, fogColour, range, backdropColour, shadowColour);
    SetSunFlareColour(1.0f, 1.0f, 1.0f);
}

// ---- Tile materials ------------------------------------------------------------------------------

std::string TileTextureName(int sceneNumber, int row, int column)
{
    // Example: scene 3, row 7, column 12 gives "x3_0712.dds". snprintf truncates a longer name to
    // fit the 64-byte buffer.
    char name[64];
    std::snprintf(name, sizeof(name), "x%d_%02d%02d.dds", sceneNumber, row, column);
    return name;
}

namespace {

// The first pass of technique 0 with a vertex program named "...Fog...", and
// in it the first unit showing a "cld" texture.
Ogre::TextureUnitState* FindFogCloudUnit(Ogre::Technique* technique)
{
    // Only the first pass whose vertex program name contains "Fog" is searched. If that pass has
    // no "cld" texture, the result is null without looking at later passes.
    for (unsigned short p = 0; p < technique->getNumPasses(); ++p) {
        Ogre::Pass* pass = technique->getPass(p);
        if (!pass->hasVertexProgram() || pass->getVertexProgramName().find("Fog") == std::string::npos)
            continue;
        for (unsigned short u = 0; u < pass->getNumTextureUnitStates(); ++u) {
            Ogre::TextureUnitState* unit = pass->getTextureUnitState(u);
            if (unit->getTextureName().find("cld") != std::string::npos)
                return unit;
        }
        return nullptr;
    }
    return nullptr;
}

// "xsgm" at characters 15 to 18 of the name, in any letter case.
bool HasTileFlag(const std::string& name)
{
    // Offset 14 is the fifteenth character, and the size test keeps the four compared characters
    // inside the string. A name with "XSGM" at characters 15 to 18 also matches.
    return name.size() >= 18 && strncasecmp(name.c_str() + 14, "xsgm", 4) == 0;
}

// The far tiles' programs: the baked tile texture on the second texture
// coordinate set, nothing else. Made here unless the shaders define them.
const char* const kTileLodVertexSource = R"(#version 120
uniform mat4 worldViewProj;
varying vec2 bakedUv;
void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    bakedUv = gl_MultiTexCoord1.xy;
}
)";
const char* const kTileLodFragmentSource = R"(#version 120
uniform sampler2D baked;
varying vec2 bakedUv;
void main()
{
    gl_FragColor = vec4(texture2D(baked, bakedUv).rgb, 1.0);
}
)";

// Returns true at once when a program of that name already exists in any group, so shader-defined
// versions win and a second call creates no duplicate. Otherwise it makes a GLSL program in the
// internal group, or returns false without GLSL support.
bool EnsureTileLodProgram(const char* name, Ogre::GpuProgramType type, const char* source)
{
    Ogre::GpuProgramManager* programs = Ogre::GpuProgramManager::getSingletonPtr();
    Ogre::HighLevelGpuProgramManager* highLevel = Ogre::HighLevelGpuProgramManager::getSingletonPtr();
    if (!programs || !highLevel)
        return false;
    if (programs->getResourceByName(name, Ogre::RGN_AUTODETECT))
        return true;
    if (!highLevel->isLanguageSupported("glsl"))
        return false;
    Ogre::HighLevelGpuProgramPtr program =
        highLevel->createProgram(name, Ogre::RGN_INTERNAL, "glsl", type);
    program->setSource(source);
    // The vertex program gets the world-view-projection matrix bound automatically. The fragment
    // program's sampler "baked" is bound to texture unit 0, which is the baked unit created first
    // in SetupTileEntity.
    if (type == Ogre::GPT_VERTEX_PROGRAM)
        program->getDefaultParameters()->setNamedAutoConstant("worldViewProj",
                                                              Ogre::GpuProgramParameters::ACT_WORLDVIEWPROJ_MATRIX);
    else
        program->getDefaultParameters()->setNamedConstant("baked", 0);
    return true;
}

void SetupTileEntity(Ogre::SceneNode* child, Ogre::Entity* entity, int sceneNumber, bool lodAllowed)
{
    // Scales x and z only: engine y is up, so the tile's height stays unscaled.
    child->setScale(kTileSeamScale, 1.0f, kTileSeamScale);
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(
        entity->getMesh()->getSubMesh(0)->getMaterialName(), entity->getMesh()->getGroup());
    if (!material)
        material = entity->getSubEntity(0)->getMaterial();
    if (!material || material->getNumTechniques() == 0)
        return;
    int row = 0, column = 0;
    // The row and column read from the entity name choose the baked texture below.
    ParseTileName(entity->getName().c_str(), row, column);

    // Both programs must exist, or the tile keeps only its full technique. The && skips the
    // fragment program when the vertex one fails.
    if (lodAllowed && !(EnsureTileLodProgram("lod0uv1difVS", Ogre::GPT_VERTEX_PROGRAM, kTileLodVertexSource) &&
                        EnsureTileLodProgram("lod0uv1difPS", Ogre::GPT_FRAGMENT_PROGRAM, kTileLodFragmentSource))) {
        LogMessage("terrain: no tile LOD programs, '%s' keeps its full technique", entity->getName().c_str());
        lodAllowed = false;
    }
    if (lodAllowed) {
        // The LOD technique is appended after the existing ones with LOD index 1; the single LOD
        // distance set below makes it apply beyond kTileLodDistance.
        Ogre::Technique* lod = material->createTechnique();
        lod->setLodIndex(1);
        Ogre::Pass* pass = lod->createPass();
        Ogre::TextureUnitState* baked = pass->createTextureUnitState(TileTextureName(sceneNumber, row, column));
        baked->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
        // The second unit copies the fog pass's cloud texture when one is found, and stays without
        // a texture otherwise.
        Ogre::TextureUnitState* clouds = pass->createTextureUnitState();
        if (Ogre::TextureUnitState* source = FindFogCloudUnit(material->getTechnique(0)))
            clouds->setTextureName(source->getTextureName(), Ogre::TEX_TYPE_2D);
        pass->setVertexProgram("lod0uv1difVS");
        pass->setFragmentProgram("lod0uv1difPS");
        material->setLodLevels({kTileLodDistance});
    }
    entity->setRenderQueueGroup(kTileRenderQueue);
    // The fog comes from the fog pass alone.
    Ogre::Technique* technique = material->getTechnique(0);
    for (int p = int(technique->getNumPasses()) - 1; p >= 0; --p)
        technique->getPass(static_cast<unsigned short>(p))
            ->setFog(true, Ogre::FOG_NONE, Ogre::ColourValue::White, 0.001f, 0.0f, 1.0f);
    AddFogPass(material.get());
}

} // namespace

// Walks the whole tree depth-first. A visual frame flagged VISUAL_NO_LODS disables the LOD
// technique only for entities on its own node, since each child works out its own flag.
void SetupTerrainTileMaterials(Ogre::SceneNode* node, int sceneNumber)
{
    if (!node)
        return;
    for (unsigned short i = 0; i < node->numChildren(); ++i) {
        auto* child = static_cast<Ogre::SceneNode*>(node->getChild(i));
        bool lodAllowed = true;
        if (C_Frame* frame = C_Frame::FromNode(child))
            if (frame->GetType() == FRAME_VISUAL && (static_cast<C_Visual*>(frame)->GetVisualFlags() & VISUAL_NO_LODS))
                lodAllowed = false;
        // Attached objects are visited from last to first. Only entities whose name carries the
        // tile flag and whose material passes the tile-shader test are set up.
        for (int o = int(child->numAttachedObjects()) - 1; o >= 0; --o) {
            Ogre::MovableObject* object = child->getAttachedObject(unsigned(o));
            if (object->getMovableType() != "Entity")
                continue;
            auto* entity = static_cast<Ogre::Entity*>(object);
            if (HasTileFlag(entity->getName()) && IsTerrainTileEntity(entity))
                SetupTileEntity(child, entity, sceneNumber, lodAllowed);
        }
        SetupTerrainTileMaterials(child, sceneNumber);
    }
}

// ---- Tile grid -----------------------------------------------------------------------------------

void S_TerrainTileGrid::AddTile(int row, int column, C_Frame* frame)
{
    // Negative indices and null frames are ignored. Rows and cells grow as needed, so rows can
    // differ in length and skipped cells stay empty.
    if (row < 0 || column < 0 || !frame)
        return;
    while (rows.size() <= size_t(row))
        rows.emplace_back();
    std::vector<S_TerrainTileCell>& cells = rows[size_t(row)];
    while (cells.size() <= size_t(column))
        cells.emplace_back();
    S_TerrainTileCell& cell = cells[size_t(column)];

    Ogre::Entity* entity = FirstEntity(frame->GetNode());
    std::string texture = entity ? FindEntityLightingMap(entity) : std::string();
    // A lighting map whose name starts with x or X is swapped for the same name starting with Q
    // when such a texture exists: "x3_0712.dds" becomes "Q3_0712.dds".
    if (!texture.empty() && (texture[0] == 'X' || texture[0] == 'x')) {
        std::string paged = texture;
        paged[0] = 'Q';
        if (TextureResourceExists(paged))
            texture = paged;
    }
    cell.textureName = texture;
    cell.frame = frame;
    // Adding the same cell twice overwrites the cell but appends second entries to the three
    // parallel lists, which always stay equal in length.
    tileFrames.push_back(frame);
    tileMaterials.push_back(entity && entity->getNumSubEntities() > 0 ? entity->getSubEntity(0)->getMaterial().get()
                                                                      : nullptr);
    nearSwitches.push_back(kNearUnknown);
}

void S_TerrainTileGrid::ComputeOrigin()
{
    origin[0] = origin[1] = origin[2] = 0.0f;
    // The node's position relative to its parent, in the game's axes (engine
    // Y and Z exchanged): the origin is compared with game (x, y) positions.
    if (C_Frame* frame = GetTileFrame(0, 0)) {
        const Ogre::Vector3& p = frame->GetNode()->getPosition();
        origin[0] = p.x;
        origin[1] = p.z;
        origin[2] = p.y;
    } else if (C_Frame* frame = GetTileFrame(1, 1)) {
        const Ogre::Vector3& p = frame->GetNode()->getPosition();
        origin[0] = p.x - kTileSize;
        origin[1] = p.z - kTileSize;
        origin[2] = p.y;
    }
}

C_Frame* S_TerrainTileGrid::GetTileFrame(int row, int column) const
{
    if (row < 0 || column < 0 || size_t(row) >= rows.size() || size_t(column) >= rows[size_t(row)].size())
        return nullptr;
    return rows[size_t(row)][size_t(column)].frame;
}

const char* S_TerrainTileGrid::GetTileTextureName(int row, int column) const
{
    if (row < 0 || column < 0 || size_t(row) >= rows.size() || size_t(column) >= rows[size_t(row)].size())
        return nullptr;
    return rows[size_t(row)][size_t(column)].textureName.c_str();
}

// Comparing the squared view depth with 8100 avoids a square root. A material is touched only when
// a tile's switch changes. Tiles that share one material end with the state of the last tile
// visited, which is the first one added, because the loop runs backwards.
void S_TerrainTileGrid::UpdateNearFlags(Ogre::Camera* camera)
{
    if (!camera)
        return;
    for (size_t i = tileFrames.size(); i-- > 0;) {
        C_Frame* frame = tileFrames[i];
        if (!frame || !frame->GetNode())
            continue;
        const Ogre::Real depth = frame->GetNode()->getSquaredViewDepth(camera);
        const uint8_t near = depth <= kTileNearDepthSquared ? 1 : 0;
        if (near == nearSwitches[i])
            continue;
        nearSwitches[i] = near;
        if (Ogre::Material* material = tileMaterials[i])
            material->setReceiveShadows(near != 0);
    }
}

void S_TerrainTileGrid::Clear()
{
    rows.clear();
    tileFrames.clear();
    tileMaterials.clear();
    nearSwitches.clear();
    // Resetting to the -100 sentinel makes the next unforced update see a new tile.
    currentTile[0] = currentTile[1] = -100;
}

void S_TerrainTileGrid::Release()
{
    Clear();
    // Swapping with empty vectors frees their capacity, which clear() alone keeps.
    std::vector<std::vector<S_TerrainTileCell>>().swap(rows);
    std::vector<C_Frame*>().swap(tileFrames);
    std::vector<Ogre::Material*>().swap(tileMaterials);
    std::vector<uint8_t>().swap(nearSwitches);
}

// Example with origin x 250: x 1234 gives 9.84, column 9; x 240 gives -0.1, column 0; x 100 gives
// -1.5, column -1. Non-finite or huge offsets give -1000000.
void S_TerrainTileGrid::GetTerrainTile(const float position[2], int& column, int& row) const
{
    // Truncation toward zero: a position just below the origin is tile 0 too.
    const float a = (position[0] - origin[0]) * 0.01f;
    const float b = (position[1] - origin[1]) * 0.01f;
    column = std::isfinite(a) && std::fabs(a) < 1.0e6f ? int(a) : -1000000;
    row = std::isfinite(b) && std::fabs(b) < 1.0e6f ? int(b) : -1000000;
}

void S_TerrainTileGrid::GetTileBlockTextures(int column, int row, std::string& t00, std::string& t01,
                                             std::string& t10, std::string& t11) const
{
    // Negative or out-of-range indices at the grid's edge give "White.dds". A cell that exists but
    // was never filled gives its empty name instead.
    auto name = [this](int r, int c) {
        const char* text = GetTileTextureName(r, c);
        return std::string(text ? text : "White.dds");
    };
    // t00 is the tile itself, t01 the next column, t10 the next row and t11 the diagonal.
    t00 = name(row, column);
    t01 = name(row, column + 1);
    t10 = name(row + 1, column);
    t11 = name(row + 1, column + 1);
}

void S_TerrainTileGrid::UpdateTerrainTiles(const float position[2], bool force, C_GfxEffects* effects)
{
    // Unforced, the tile is recomputed, and the textures change only when it differs from the
    // stored tile. Forced, the stored tile is reused as it is, even the initial (-100, -100).
    if (!force) {
        int a = 0, b = 0;
        GetTerrainTile(position, a, b);
        if (a == currentTile[0] && b == currentTile[1]) {
            if (effects)
                effects->ApplyLightmapTextures(0);
            return;
        }
        currentTile[0] = a;
        currentTile[1] = b;
    }
    const int a = currentTile[0], b = currentTile[1];
    std::string t00, t01, t10, t11;
    GetTileBlockTextures(a, b, t00, t01, t10, t11);
    // Example with origin (250, 320) and tile (9, 4): the corner is (250 + 900 - 50, 320 + 400 -
    // 50) = (1100, 670), half a tile before the block's first tile.
    const float corner[2] = {origin[0] + kTileSize * float(a) - 50.0f, origin[1] + kTileSize * float(b) - 50.0f};
    if (effects)
        effects->SetLightmapTextures(corner, t00.c_str(), t01.c_str(), t10.c_str(), t11.c_str());
}

void C_Scene::GetTerrainTile(const float position[2], int& column, int& row) const
{
    tileGrid.GetTerrainTile(position, column, row);
}

void C_Scene::GetTileBlockTextures(int column, int row, std::string& t00, std::string& t01, std::string& t10,
                                   std::string& t11) const
{
    tileGrid.GetTileBlockTextures(column, row, t00, t01, t10, t11);
}

void C_Scene::UpdateTerrainTiles(C_GameWorld& world, const float position[2], bool force)
{
    // The world's effects may be null; the grid then only updates its stored tile.
    tileGrid.UpdateTerrainTiles(position, force, world.effects);
}
