// The scene settings table "_scene.xml": every setting is put back to its
// default first, then each element of the table hands its values to the
// scene record or to the service that uses them.
#include "scene/Scene.h"

#include "arbor/Forest.h"
#include "core/Log.h"
#include "core/Resources.h"
#include "core/ViewHelpers.h"
#include "core/XmlAttributes.h"
#include "effects/GfxEffects.h"
#include "effects/Grass.h"
#include "effects/Outdoor.h"
#include "game/GameWorld.h"
#include "scene/Camera.h"
#include "scene/SceneInternal.h"
#include "ui/IngameHud.h"

#include <OgreCamera.h>
#include <OgreLight.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>
#include <OgreViewport.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr float kKmhToMs = 0.2777778f;        // km/h to m/s
constexpr float kDegToRad = 3.14159265f / 180.0f;
constexpr int kDefaultSceneNumber = 11;       // the tile textures of a table without "id"
constexpr float kDefaultForestNear = 50.0f;
constexpr float kDefaultForestFar = 150.0f;
constexpr float kSkyBoxDistance = 35.0f;
constexpr float kDefaultSkyBoxDistance = 5000.0f;
const char* const kSkyBoxMaterial = "SkyBoxMaterial";

// Attribute values are looked up by the hashed attribute name. A missing
// number reads as the fallback (0 unless the table says otherwise).
float FloatAttribute(const TiXmlElement* element, const char* name, float fallback = 0.0f)
{
    const char* value = FindAttributeByHash(element, name);
    return value ? static_cast<float>(std::atof(value)) : fallback;
}

int IntAttribute(const TiXmlElement* element, const char* name, int fallback = 0)
{
    const char* value = FindAttributeByHash(element, name);
    return value ? std::atoi(value) : fallback;
}

// A text the row cannot do without: a row lacking it is skipped with a log line.
const char* RequiredText(const TiXmlElement* element, const char* name)
{
    const char* value = FindAttributeByHash(element, name);
    if (!value)
        LogMessage("_scene.xml: \"%s\" without \"%s\" is skipped (row %d)", element->Value(), name, element->Row());
    return value;
}

void SetupSkyBox(C_Scene& scene, Ogre::SceneManager* sceneManager, const TiXmlElement* element)
{
    const char* textureName = RequiredText(element, "texture_name");
    if (!textureName)
        return;
    const float shift = FloatAttribute(element, "updown_shift");
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(kSkyBoxMaterial);
    Ogre::Technique* technique = material ? material->getTechnique(0) : nullptr;
    Ogre::Pass* pass = technique ? technique->getPass(0) : nullptr;
    Ogre::TextureUnitState* unit = pass ? pass->getTextureUnitState(0) : nullptr;
    if (!unit) {
        LogMessage("_scene.xml: no material \"%s\" with a texture unit; the scene has no sky box", kSkyBoxMaterial);
        return;
    }
    unit->setTextureName(textureName, Ogre::TEX_TYPE_CUBE_MAP);

    // The reflections are given the name held before this table's texture.
    SetReflectionCubeMap(nullptr, scene.skyTextureName.c_str());
    scene.skyTextureName = textureName;

    sceneManager->setSkyBox(true, kSkyBoxMaterial, kSkyBoxDistance, true, Ogre::Quaternion::IDENTITY,
                            Ogre::RGN_DEFAULT);
    Ogre::SceneNode* skyNode = sceneManager->getSkyBoxNode();
    if (skyNode && !skyNode->getParent()) {
        // The box is drawn with the scene, not as the viewport's sky.
        sceneManager->getRootSceneNode()->addChild(skyNode);
        if (Ogre::Viewport* viewport = GetWindowViewport(0))
            viewport->setSkiesEnabled(false);
    }
    if (skyNode && skyNode->getParent()) {
        skyNode->getParent()->setPosition(0.0f, shift, 0.0f);
        skyNode->setScale(1.0f, 0.5f, 1.0f);
    }
    scene.skyRotation = FloatAttribute(element, "rotation") * kDegToRad;
}

// The first child element of that name, or null.
const TiXmlElement* First(const TiXmlElement* root, const char* name)
{
    return root->FirstChildElement(name);
}

} // namespace

void NormaliseSunDirection(float d[3])
{
    const float s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (std::fabs(s - 1.0f) < 1e-8f)
        return;
    if (s > 1e-8f) {
        const float length = std::sqrt(s);
        d[0] /= length;
        d[1] /= length;
        d[2] /= length;
    } else if (d[0] != 0.0f) {
        d[0] = d[0] < 0.0f ? -1.0f : 1.0f;
    } else if (d[1] != 0.0f) {
        d[1] = d[1] < 0.0f ? -1.0f : 1.0f;
    } else {
        d[2] = d[2] < 0.0f ? -1.0f : 1.0f;
    }
}

void C_Scene::LoadSettings(C_GameWorld& world)
{
    LoadSettings(world, GetResourceGroup());
}

void C_Scene::LoadSettings(C_GameWorld& world, const std::string& group)
{
    // Defaults, before the table is opened.
    SceneStep("SettingsDefaults");
    DestroyForest();
    GetGrassManager()->Destroy();
    DestroySunFlare();

    Ogre::SceneManager* sceneManager = GetFrameSceneManager();
    if (sceneManager) {
        sceneManager->setFog(Ogre::FOG_NONE, Ogre::ColourValue::White, 0.001f, 0.0f, 1.0f);
        sceneManager->setSkyBox(false, "", kDefaultSkyBoxDistance, true, Ogre::Quaternion::IDENTITY,
                                Ogre::RGN_DEFAULT);
    }
    RemoveSceneCompositors();

    if (sceneManager) {
        C_Camera* sceneCamera = new C_Camera("scene_camera");
        SetCamera(world, sceneCamera);
        sceneCamera->Release(); // the scene holds the one reference now
        if (Ogre::Camera* camera = sceneCamera->GetCamera()) {
            camera->setNearClipDistance(0.1f);
            camera->setFarClipDistance(240.0f);
        }
    }

    viewDistance = 240.0f;
    fogColour[0] = fogColour[1] = fogColour[2] = 0.5f;
    shadowDistance = 12.0f;
    skyTextureName = "11.dds";
    weatherPresets.clear();
    ClearStopRainZones();
    // The flying objects are the table's too: a scene without a table keeps
    // none of the previous scene's.
    ClearFlyObjects();

    SceneStep("SettingsTable");
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument(group.c_str(), "_scene.xml", false));
    if (!document) {
        LogMessage("_scene.xml missing in group %s: the scene keeps its default settings", group.c_str());
        return;
    }
    const TiXmlElement* root = document->FirstChildElement();
    if (!root)
        return;

    for (const TiXmlElement* e = root->FirstChildElement("weather"); e; e = e->NextSiblingElement("weather"))
        if (const char* presetName = RequiredText(e, "name"))
            weatherPresets.push_back(presetName);

    sceneNumber = IntAttribute(root, "id", kDefaultSceneNumber);

    if (const TiXmlElement* e = First(root, "sun")) {
        sunDirection[0] = FloatAttribute(e, "x");
        sunDirection[1] = FloatAttribute(e, "y");
        sunDirection[2] = FloatAttribute(e, "z");
        NormaliseSunDirection(sunDirection);
        if (sunLight) {
            if (Ogre::SceneNode* lightNode = sunLight->getParentSceneNode())
                lightNode->setOrientation(Ogre::Quaternion::IDENTITY);
            sunLight->setDirection(sunDirection[0], sunDirection[1], sunDirection[2]);
        }
    }

    if (const TiXmlElement* e = First(root, "lensflare"))
        if (const char* flare = RequiredText(e, "name"))
            CreateSunFlare(flare);

    if (const TiXmlElement* e = First(root, "fog")) {
        fogColour[0] = FloatAttribute(e, "r");
        fogColour[1] = FloatAttribute(e, "g");
        fogColour[2] = FloatAttribute(e, "b");
        fogStart = FloatAttribute(e, "near");
        fogEnd = FloatAttribute(e, "far");
    }

    if (const TiXmlElement* e = First(root, "camera")) {
        float nearClip = FloatAttribute(e, "near", 0.1f);
        const float farClip = FloatAttribute(e, "far", 240.0f);
        if (!(nearClip > 0.0f)) {
            // The engine refuses a near plane at or behind the eye.
            LogMessage("_scene.xml: camera near %g is not above 0; 0.1 is used", nearClip);
            nearClip = 0.1f;
        }
        viewDistance = farClip;
        if (camera && camera->GetCamera()) {
            camera->GetCamera()->setNearClipDistance(nearClip);
            camera->GetCamera()->setFarClipDistance(farClip);
            if (FindAttributeByHash(e, "fov"))
                camera->SetFieldOfView(FloatAttribute(e, "fov"));
        }
    }

    if (const TiXmlElement* e = First(root, "sky_box"))
        if (sceneManager)
            SetupSkyBox(*this, sceneManager, e);

    if (const TiXmlElement* e = First(root, "arbor_forest"))
        CreateForest(FloatAttribute(e, "near", kDefaultForestNear), FloatAttribute(e, "far", kDefaultForestFar));

    if (const TiXmlElement* e = First(root, "backdrop_color")) {
        backdropColour[0] = FloatAttribute(e, "r");
        backdropColour[1] = FloatAttribute(e, "g");
        backdropColour[2] = FloatAttribute(e, "b");
        if (Ogre::Viewport* viewport = GetWindowViewport(0))
            viewport->setBackgroundColour(
                Ogre::ColourValue(backdropColour[0], backdropColour[1], backdropColour[2], 1.0f));
    }

    if (const TiXmlElement* e = First(root, "shadows")) {
        shadowColour[0] = FloatAttribute(e, "r");
        shadowColour[1] = FloatAttribute(e, "g");
        shadowColour[2] = FloatAttribute(e, "b");
        if (world.effects)
            world.effects->SetupShadows(shadowColour);
        shadowDistance = FloatAttribute(e, "far_distance") * 0.75f;
        if (world.effects)
            world.effects->SetShadowDistance(0.0f);
        if (sceneManager) {
            // Shadows fade out only at the far edge, and receivers do not shadow themselves.
            sceneManager->setShadowTextureFadeEnd(1.0f);
            sceneManager->setShadowTextureSelfShadow(false);
        }
    }

    if (const TiXmlElement* e = First(root, "grass"))
        if (const char* grass = RequiredText(e, "name"))
            GetGrassManager()->Create(grass);

    if (const TiXmlElement* e = First(root, "mapper"))
        if (const char* texture = RequiredText(e, "texture"))
            MapViewManager::InitScene(FloatAttribute(e, "xmin"), FloatAttribute(e, "xmax"), FloatAttribute(e, "ymin"),
                                      FloatAttribute(e, "ymax"), texture);

    for (const TiXmlElement* e = root->FirstChildElement("stop_rain"); e; e = e->NextSiblingElement("stop_rain")) {
        const char* texture = FindAttributeByHash(e, "texture");
        const float x1 = FloatAttribute(e, "x1"), y1 = FloatAttribute(e, "y1");
        const float x2 = FloatAttribute(e, "x2"), y2 = FloatAttribute(e, "y2");
        const float h1 = FloatAttribute(e, "h1"), h2 = FloatAttribute(e, "h2");
        AddStopRainZone(texture ? texture : "", x1, -y1, x2 - x1, y1 - y2, h1, h2 - h1);
    }

    if (const TiXmlElement* e = First(root, "dirt")) {
        if (world.effects) {
            const char* dirt = FindAttributeByHash(e, "name");
            world.effects->dirtName = dirt ? dirt : "";
            world.effects->dirtDivisor = FloatAttribute(e, "faster_time");
        }
    }
    ClearFlyObjects();

    for (const TiXmlElement* e = root->FirstChildElement("fly"); e; e = e->NextSiblingElement("fly")) {
        const char* model = RequiredText(e, "model");
        if (!model)
            continue;
        const float heightMin = FloatAttribute(e, "height_min");
        const float restMin = FloatAttribute(e, "rest_time_min");
        const float speedMin = FloatAttribute(e, "speed_min") * kKmhToMs;
        const float speedMax = FloatAttribute(e, "speed_max") * kKmhToMs;
        AddFlyObject(model, heightMin, FloatAttribute(e, "height_max") - heightMin,
                     FloatAttribute(e, "leftright_deltamax"), restMin, FloatAttribute(e, "rest_time_max") - restMin,
                     speedMin, speedMax - speedMin, FloatAttribute(e, "safe_dist"), IntAttribute(e, "sound"),
                     FloatAttribute(e, "sound_delay"));
    }

    // Without a "distancer" row the value of the previous scene stays.
    if (const TiXmlElement* e = First(root, "distancer"))
        if (FindAttributeByHash(e, "value_dont_touch"))
            g_DistanceValue = FloatAttribute(e, "value_dont_touch");

    if (const TiXmlElement* e = First(root, "terrain")) {
        DestroyTerrain(world.terrain);
        const float detailScales[3] = {FloatAttribute(e, "detail_scale_1"), FloatAttribute(e, "detail_scale_2"),
                                       FloatAttribute(e, "detail_scale_3")};
        const char* model = FindAttributeByHash(e, "model");
        const char* texture = FindAttributeByHash(e, "texture");
        CreateTerrain(world.terrain, model ? model : "", FloatAttribute(e, "height"), detailScales,
                      texture ? texture : "");
    }
}
