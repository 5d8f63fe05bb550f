/*
 * Exercises OSMScene, the XML scene loader, on files written to a temporary folder. initialise
 * reads and parses a .OSM resource, raising a distinct engine exception for an empty, malformed or
 * missing file. createScene then builds nodes, entities, lights, cameras, animations, shapes and
 * static geometry under a parent node, names them with a prefix, and reports each one to
 * OSMSceneCallbacks in creation order. An error inside one section is logged and raised as a
 * RuntimeAssertionException that names the section. initialise must come before createScene, and
 * files must be written before the fixture's group is published.
 */
#include "scene/OSMSceneLoader.h"

#include "support/HeadlessEngine.h"
#include "tools/lib/OsmMedia.h"

#include <Ogre.h>
#include <OgreStaticGeometry.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every file the tests write is published in this resource group, which SetUp creates anew.
const char* const kGroup = "osmfix";

// Records what the loader reports, in order.
struct Recorder : OSMSceneCallbacks {
    // Each callback appends "<kind> <name>", so a test can compare the whole creation order at
    // once.
    std::vector<std::string> calls;
    std::vector<Ogre::SceneNode*> helpers;
    std::vector<Ogre::Light*> lights;
    std::vector<size_t> splinePoints;
    std::vector<Ogre::SceneNode*> staticNodes;
    // Returned from OnStaticGeometryCreate: when true, the loader keeps the source nodes and hides
    // their entities; when false, it destroys them.
    bool keepStaticNodes = false;

    void OnNodeCreate(Ogre::SceneNode* node, TiXmlElement*) override { calls.push_back("node " + node->getName()); }
    void OnEntityCreate(Ogre::Entity* entity, TiXmlElement*) override
    {
        calls.push_back("entity " + entity->getName());
    }
    void OnCameraCreate(Ogre::Camera* camera, TiXmlElement*) override
    {
        calls.push_back("camera " + camera->getName());
    }
    void OnLightCreate(Ogre::Light* light, TiXmlElement*) override
    {
        calls.push_back("light " + light->getName());
        lights.push_back(light);
    }
    void OnHelperCreate(Ogre::SceneNode* node, TiXmlElement*) override
    {
        calls.push_back("helper " + node->getName());
        helpers.push_back(node);
    }
    // Only the point count of each spline is kept.
    void OnShapeCreate(Ogre::SimpleSpline& spline) override { splinePoints.push_back(spline.getNumPoints()); }
    bool OnStaticGeometryCreate(Ogre::StaticGeometry*, const std::vector<Ogre::SceneNode*>& nodes) override
    {
        staticNodes = nodes;
        return keepStaticNodes;
    }
};

// createScene takes a plain progress function, so progress values collect in this global, which a
// test must clear before use.
std::vector<float> g_progress;
void RecordProgress(float f)
{
    g_progress.push_back(f);
}

class OSMSceneLoaderTest : public ::testing::Test {
protected:
    // The box mesh is built in memory, saved as box.mesh in the temporary folder and then removed,
    // so loads read it back from the file.
    void SetUp() override
    {
        Ogre::ResourceGroupManager::getSingleton().createResourceGroup(kGroup);
        Ogre::MaterialManager::getSingleton().initialise();
        tooling::BuildBoxMesh("box.mesh", kGroup, Ogre::Vector3(1, 1, 1), "BaseWhite");
        ASSERT_TRUE(tooling::WriteMeshFile(Ogre::MeshManager::getSingleton().getByName("box.mesh", kGroup),
                                           dir / "box.mesh"));
        Ogre::MeshManager::getSingleton().remove("box.mesh", kGroup);
    }

    void AddFile(const std::string& name, const std::string& bytes) { tvtest::WriteWholeFile(dir / name, bytes); }

    // Makes the files written so far resources of the fixture group.
    void Publish()
    {
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        // Files become resources of the group through this location once the group is initialised,
        // so they must be written before this call.
        groups.addResourceLocation(dir.path(), "FileSystem", kGroup);
        groups.initialiseResourceGroup(kGroup);
    }

    // Writes the XML as test.OSM, publishes it and builds the scene under a new node "pre" with
    // the prefix "pre", so helper "h" becomes node "pre.h". The node "pre" is created by name, so
    // a second Load needs the scene cleared first. The returned scene keeps its entity and light
    // lists readable.
    std::unique_ptr<OSMScene> Load(const std::string& xml, Recorder* recorder, bool applyAmbient = true)
    {
        AddFile("test.OSM", xml);
        Publish();
        auto scene = std::make_unique<OSMScene>(engine.sceneManager(), nullptr);
        scene->setMeshResourceGroup(kGroup);
        scene->initialise("test.OSM", recorder);
        parent = engine.sceneManager()->getRootSceneNode()->createChildSceneNode("pre");
        scene->createScene(parent, nullptr, applyAmbient, "pre");
        return scene;
    }

    // The description of the engine exception a load raises, "" when none.
    std::string LoadError(const std::string& xml, Recorder* recorder = nullptr)
    {
        // When an engine exception escapes, the scene made inside Load is destroyed during
        // unwinding. lastErrorWasAssertion records whether the exception was a
        // RuntimeAssertionException, the type that section errors use.
        try {
            Load(xml, recorder);
        } catch (const Ogre::Exception& e) {
            lastErrorWasAssertion = dynamic_cast<const Ogre::RuntimeAssertionException*>(&e) != nullptr;
            return e.getDescription();
        }
        return "";
    }

    Ogre::SceneNode* Node(const std::string& name) { return engine.sceneManager()->getSceneNode(name); }

    // The engine writes its log to this file, and LogText reads it back for the log checks.
    tvtest::HeadlessEngine engine{"osm_loader_log.txt"};
    tvtest::TempFolder dir;
    Ogre::SceneNode* parent = nullptr;
    bool lastErrorWasAssertion = false;
};

// An empty file raises ItemIdentityException from initialise, and the parsed document is dropped,
// so createScene afterwards returns false.
TEST_F(OSMSceneLoaderTest, EmptyFileRaisesItemNotFound)
{
    AddFile("empty.OSM", "");
    Publish();
    OSMScene scene(engine.sceneManager());
    try {
        scene.initialise("empty.OSM");
        FAIL() << "no exception";
    } catch (const Ogre::ItemIdentityException& e) {
        EXPECT_EQ(e.getDescription(), "OSMSceneLoader: Empty scene file");
        EXPECT_EQ(e.getSource(), "OSMScene::initialise");
    }
    EXPECT_FALSE(scene.createScene()) << "the document was dropped";
}

// The description is the loader's prefix followed by TinyXML's own error text for the same input,
// which the test gets by parsing the input again.
TEST_F(OSMSceneLoaderTest, BrokenFileRaisesInvalidParametersWithTheParserText)
{
    AddFile("broken.OSM", "<oe_scene><entities></oe_scene>");
    Publish();
    OSMScene scene(engine.sceneManager());
    try {
        scene.initialise("broken.OSM");
        FAIL() << "no exception";
    } catch (const Ogre::InvalidParametersException& e) {
        TiXmlDocument probe;
        probe.Parse("<oe_scene><entities></oe_scene>");
        EXPECT_EQ(e.getDescription(), std::string("OSMSceneLoader: Failed to load scene file, ") + probe.ErrorDesc());
    }
    EXPECT_FALSE(scene.createScene());
}

// A missing resource surfaces as the engine's own FileNotFoundException.
TEST_F(OSMSceneLoaderTest, MissingFileIsTheEnginesFileNotFound)
{
    Publish();
    OSMScene scene(engine.sceneManager());
    EXPECT_THROW(scene.initialise("nowhere.OSM"), Ogre::FileNotFoundException);
}

TEST_F(OSMSceneLoaderTest, LogsTheFileItLoads)
{
    Recorder rec;
    Load("<x/>", &rec);
    EXPECT_NE(engine.LogText().find("OSMSceneLoader: Loading 'test.OSM' file"), std::string::npos);
}

// The root element's name is never checked, and its child sections load as usual.
TEST_F(OSMSceneLoaderTest, AnyRootNameLoadsItsChildren)
{
    Recorder rec;
    Load(R"(<whatever><locations/><helpers><helper name="h"/></helpers></whatever>)", &rec);
    EXPECT_TRUE(engine.sceneManager()->hasSceneNode("pre.h"));
}

// Position, rotation and scale go to the node unchanged, with no axis swap; the quaternion (0,
// 0.7071068, 0, 0.7071068) is a 90-degree turn about Y.
TEST_F(OSMSceneLoaderTest, NodeTransformsAreTheEnginesOwnAxes)
{
    Recorder rec;
    Load(R"(<scene><helpers>
        <helper name="h">
          <position x="1" y="2" z="3"/>
          <rotation x="0" y="0.7071068" z="0" w="0.7071068"/>
          <scale x="2" y="4" z="6"/>
        </helper>
      </helpers></scene>)",
         &rec);
    Ogre::SceneNode* node = Node("pre.h");
    EXPECT_EQ(node->getParentSceneNode(), parent);
    EXPECT_TRUE(node->getPosition().positionEquals(Ogre::Vector3(1, 2, 3)));
    EXPECT_TRUE(node->getOrientation().equals(Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y),
                                              Ogre::Degree(0.01f)));
    EXPECT_TRUE(node->getScale().positionEquals(Ogre::Vector3(2, 4, 6)));
    // A helper gets the generic node callback first, then the helper callback.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"node pre.h", "helper pre.h"}));
}

// Each component is checked on its own. 1e40 overflows a float, and nan, inf and -3e7 are refused
// too, so those components fall back to 0 for position and 1 for scale, while the valid z values
// stay. Each refusal is logged.
TEST_F(OSMSceneLoaderTest, PlacementsOutOfRangeTakeTheirDefaults)
{
    Recorder rec;
    Load(R"(<scene><helpers>
        <helper name="h"><position x="1e40" y="nan" z="2"/><scale x="inf" y="-3e7" z="0.5"/></helper>
      </helpers></scene>)",
         &rec);
    EXPECT_TRUE(Node("pre.h")->getPosition().positionEquals(Ogre::Vector3(0, 0, 2)));
    EXPECT_TRUE(Node("pre.h")->getScale().positionEquals(Ogre::Vector3(1, 1, 0.5f)));
    EXPECT_NE(engine.LogText().find("is not a finite number"), std::string::npos);
}

// The scene is built by hand here so that a progress function can be passed and ambient light
// skipped.
TEST_F(OSMSceneLoaderTest, TwoEntitiesOfOneNameUnderTwoParentsShareOneNode)
{
    Recorder rec;
    g_progress.clear();
    AddFile("test.OSM", R"(<scene><entities>
        <entity name="wheel" filename="box.mesh" parent="left"/>
        <entity name="wheel" filename="box.mesh" parent="right" CastShadows="NO"/>
      </entities></scene>)");
    Publish();
    OSMScene scene(engine.sceneManager());
    scene.setMeshResourceGroup(kGroup);
    scene.initialise("test.OSM", &rec);
    Ogre::SceneNode* root = engine.sceneManager()->getRootSceneNode()->createChildSceneNode("pre");
    ASSERT_TRUE(scene.createScene(root, RecordProgress, false, "pre"));

    Ogre::SceneManager* sm = engine.sceneManager();
    // An entity with a parent is named prefix, parent name, a dot and its own name, so "wheel"
    // under "left" becomes "preleft.wheel", while its node keeps the name "pre.wheel".
    ASSERT_TRUE(sm->hasEntity("preleft.wheel"));
    ASSERT_TRUE(sm->hasEntity("preright.wheel"));
    Ogre::Entity* a = sm->getEntity("preleft.wheel");
    Ogre::Entity* b = sm->getEntity("preright.wheel");
    EXPECT_EQ(a->getParentSceneNode(), Node("pre.wheel"));
    EXPECT_EQ(b->getParentSceneNode(), Node("pre.wheel"));
    // The shared node was moved under the second entity's parent.
    EXPECT_EQ(Node("pre.wheel")->getParentSceneNode(), Node("pre.right"));
    // A parent that is named but never declared gets its node created directly under the parent
    // node given to createScene.
    EXPECT_EQ(Node("pre.left")->getParentSceneNode(), root);
    // CastShadows defaults to on; "NO" turns it off.
    EXPECT_TRUE(a->getCastShadows());
    EXPECT_FALSE(b->getCastShadows());
    EXPECT_EQ(a->getVisibilityFlags(), 1u);
    EXPECT_EQ(scene.getEntities().size(), 2u);
    // Progress is reported once per entity, as its index over the entity count: 0 of 2, then 1 of
    // 2.
    EXPECT_EQ(g_progress, (std::vector<float>{0.0f, 0.5f}));
    // The shared node's callback fires once for each entity that uses it.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"node pre.wheel", "entity preleft.wheel", "node pre.wheel",
                                                   "entity preright.wheel"}));
}

// "child" names "body" before body is declared, so body's node is first made as a bare parent.
// Body's own declaration later moves that node under "car" and applies its position, rather than
// adding a second node.
TEST_F(OSMSceneLoaderTest, AnObjectWhoseNodeExistsIsMovedNotDuplicated)
{
    Recorder rec;
    Load(R"(<scene><helpers>
        <helper name="child" parent="body"/>
        <helper name="body" parent="car"><position x="5" y="0" z="0"/></helper>
      </helpers></scene>)",
         &rec);
    Ogre::SceneNode* body = Node("pre.body");
    EXPECT_EQ(body->getParentSceneNode(), Node("pre.car"));
    EXPECT_EQ(Node("pre.child")->getParentSceneNode(), body);
    EXPECT_EQ(body->numChildren(), 1u);
    EXPECT_TRUE(body->getPosition().positionEquals(Ogre::Vector3(5, 0, 0)));
}

// A parent chain that loops back, onto the node itself or through two or three helpers, aborts the
// helpers section.
TEST_F(OSMSceneLoaderTest, ANodeThatWouldBecomeItsOwnAncestorIsASectionError)
{
    const char* cases[] = {
        R"(<scene><helpers><helper name="a" parent="a"/></helpers></scene>)",
        R"(<scene><helpers><helper name="a" parent="b"/><helper name="b" parent="a"/></helpers></scene>)",
        R"(<scene><helpers><helper name="a" parent="b"/><helper name="b" parent="c"/>
           <helper name="c" parent="a"/></helpers></scene>)",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        // The scene and the resource group are rebuilt for each case, so nodes and the resource
        // location left by one case do not clash with the next Load.
        engine.sceneManager()->clearScene();
        Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup(kGroup);
        Ogre::ResourceGroupManager::getSingleton().createResourceGroup(kGroup);
        EXPECT_EQ(LoadError(xml), "OSMSceneLoader: Error while loading helpers");
        EXPECT_TRUE(lastErrorWasAssertion);
    }
    EXPECT_NE(engine.LogText().find("Error while loading helpers"), std::string::npos);
}

// Animations that share a name across nodes merge into one scene animation. Its length comes from
// the first element (2, not 9), it interpolates linearly, and each node gets its own track,
// numbered from 1 in document order.
TEST_F(OSMSceneLoaderTest, SameNamedNodeAnimationsShareOneAnimation)
{
    Recorder rec;
    Load(R"(<scene><helpers>
        <helper name="a"><animations>
          <animation name="swing" length="2">
            <key time="0"><position x="0" y="0" z="0"/></key>
            <key time="1"><position x="1" y="0" z="0"/><rotation x="0" y="0" z="0" w="1"/></key>
          </animation></animations></helper>
        <helper name="b"><animations>
          <animation name="swing" length="9">
            <key time="0.5"><scale x="2" y="2" z="2"/></key>
          </animation></animations></helper>
      </helpers></scene>)",
         &rec);
    Ogre::SceneManager* sm = engine.sceneManager();
    ASSERT_TRUE(sm->hasAnimation("swing"));
    Ogre::Animation* anim = sm->getAnimation("swing");
    EXPECT_FLOAT_EQ(anim->getLength(), 2.0f) << "the second element's length is ignored";
    EXPECT_EQ(anim->getInterpolationMode(), Ogre::Animation::IM_LINEAR);
    ASSERT_EQ(anim->getNumNodeTracks(), 2u);
    EXPECT_EQ(anim->getNodeTrack(1)->getAssociatedNode(), Node("pre.a"));
    EXPECT_EQ(anim->getNodeTrack(2)->getAssociatedNode(), Node("pre.b"));
    Ogre::NodeAnimationTrack* first = anim->getNodeTrack(1);
    ASSERT_EQ(first->getNumKeyFrames(), 2u);
    EXPECT_TRUE(first->getNodeKeyFrame(1)->getTranslate().positionEquals(Ogre::Vector3(1, 0, 0)));
    // In the second track, the key's time is 0.5 and only its scale is set.
    Ogre::TransformKeyFrame* scaled = anim->getNodeTrack(2)->getNodeKeyFrame(0);
    EXPECT_FLOAT_EQ(scaled->getTime(), 0.5f);
    EXPECT_TRUE(scaled->getScale().positionEquals(Ogre::Vector3(2, 2, 2)));
    EXPECT_TRUE(scaled->getTranslate().positionEquals(Ogre::Vector3::ZERO)) << "a missing child keeps the default";
}

// Light type and "on" are read regardless of case ("Omni", "TRUE"), and colours take alpha 1.
// Hotspot and falloff are degrees for the inner and outer spot angles. A target becomes a helper
// node that the light's node auto-tracks along -Z.
TEST_F(OSMSceneLoaderTest, LightsTheirKindsColoursAndTargets)
{
    Recorder rec;
    auto scene = Load(R"(<scene><lights>
        <light name="lamp" type="Omni" on="TRUE">
          <color r="1" g="0.5" b="0.25"/><specular r="0.1" g="0.2" b="0.3"/>
          <attenuation range="100" constant="1" linear="0.5" quadratic="0.25"/>
        </light>
        <light name="spot" type="spot" hotspot="30" falloff="45" on="true" CastShadows="no">
          <target name="spot_target"><position x="0" y="-5" z="0"/></target>
        </light>
        <light name="sun" type="directional"/>
      </lights></scene>)",
                      &rec);
    Ogre::SceneManager* sm = engine.sceneManager();
    Ogre::Light* lamp = sm->getLight("lamp");
    Ogre::Light* spot = sm->getLight("spot");
    Ogre::Light* sun = sm->getLight("sun");
    EXPECT_EQ(lamp->getType(), Ogre::Light::LT_POINT);
    EXPECT_TRUE(lamp->isVisible());
    EXPECT_TRUE(lamp->getCastShadows());
    EXPECT_EQ(lamp->getDiffuseColour(), Ogre::ColourValue(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(lamp->getSpecularColour(), Ogre::ColourValue(0.1f, 0.2f, 0.3f, 1));
    EXPECT_FLOAT_EQ(lamp->getAttenuationRange(), 100);
    EXPECT_FLOAT_EQ(lamp->getAttenuationConstant(), 1);
    EXPECT_FLOAT_EQ(lamp->getAttenuationLinear(), 0.5f);
    EXPECT_FLOAT_EQ(lamp->getAttenuationQuadric(), 0.25f);
    EXPECT_EQ(lamp->getParentSceneNode(), Node("pre.lamp"));

    EXPECT_EQ(spot->getType(), Ogre::Light::LT_SPOTLIGHT);
    EXPECT_NEAR(spot->getSpotlightInnerAngle().valueRadians(), Ogre::Degree(30).valueRadians(), 1e-5);
    EXPECT_NEAR(spot->getSpotlightOuterAngle().valueRadians(), Ogre::Degree(45).valueRadians(), 1e-5);
    // The falloff attribute sets the outer angle, and the falloff exponent reads 1.
    EXPECT_FLOAT_EQ(spot->getSpotlightFalloff(), 1.0f);
    EXPECT_FALSE(spot->getCastShadows());
    EXPECT_EQ(spot->getParentSceneNode()->getAutoTrackTarget(), Node("pre.spot_target"));
    EXPECT_TRUE(spot->getParentSceneNode()->getAutoTrackLocalDirection().positionEquals(
        Ogre::Vector3::NEGATIVE_UNIT_Z));

    EXPECT_EQ(sun->getType(), Ogre::Light::LT_DIRECTIONAL);
    EXPECT_FALSE(sun->isVisible()) << "a light without \"on\" is invisible";

    EXPECT_EQ(scene->getLights().size(), 3u);
    // Each light's node is reported before the light itself; for a spot, the target's node and
    // helper callbacks come between the spot's node and its light.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"node pre.lamp", "light lamp", "node pre.spot",
                                                   "node pre.spot_target", "helper pre.spot_target", "light spot",
                                                   "node pre.sun", "light sun"}));
}

TEST_F(OSMSceneLoaderTest, CamerasNeedAWindow)
{
    Recorder rec;
    // The headless engine has no window, so the cameras section fails; the failure is logged and
    // raised as a section error.
    EXPECT_EQ(LoadError(R"(<scene><cameras><camera name="cam" FOV="0.8"/></cameras></scene>)", &rec),
              "OSMSceneLoader: Error while loading cameras");
    EXPECT_NE(engine.LogText().find("Error while loading cameras"), std::string::npos);
    // The camera made before the failure stays.
    EXPECT_TRUE(engine.sceneManager()->hasCamera("pre.cam")) << engine.LogText();
}

TEST_F(OSMSceneLoaderTest, ShapesReachTheCallbacksAsSplines)
{
    Recorder rec;
    Load(R"(<scene><shapes>
        <shape name="road"><points><p x="0" y="0" z="0"/><p x="1" y="0" z="0"/><p x="2" y="1" z="0"/></points></shape>
        <shape name="nothing"/>
      </shapes></scene>)",
         &rec);
    // The road's three points arrive as one three-point spline, and a shape without points reaches
    // no callback.
    EXPECT_EQ(rec.splinePoints, (std::vector<size_t>{3}));
}

TEST_F(OSMSceneLoaderTest, AmbientLightOnlyWhenAsked)
{
    {
        Recorder rec;
        engine.sceneManager()->setAmbientLight(Ogre::ColourValue::Black);
        // With applyAmbient false, lightColor is ignored and the ambient light set beforehand
        // stays black.
        Load(R"(<scene><lightColor r="0.5" g="0.25" b="1"/><bkgcolor r="1" g="1" b="1"/></scene>)", &rec, false);
        EXPECT_EQ(engine.sceneManager()->getAmbientLight(), Ogre::ColourValue::Black);
    }
}

TEST_F(OSMSceneLoaderTest, AmbientLightAppliedForAScene)
{
    Recorder rec;
    Load(R"(<scene><lightColor r="0.5" g="0.25" b="1"/></scene>)", &rec, true);
    EXPECT_EQ(engine.sceneManager()->getAmbientLight(), Ogre::ColourValue(0.5f, 0.25f, 1, 1));
}

TEST_F(OSMSceneLoaderTest, SkyTechniquesThatChangeNothing)
{
    Recorder rec;
    // A blank material, like the unknown type in the next test, leaves the sky plane, box and dome
    // all disabled.
    Load(R"(<scene><skyTechnique type="1" material=" " dist="10"/></scene>)", &rec);
    EXPECT_FALSE(engine.sceneManager()->isSkyPlaneEnabled());
    EXPECT_FALSE(engine.sceneManager()->isSkyBoxEnabled());
    EXPECT_FALSE(engine.sceneManager()->isSkyDomeEnabled());
}

TEST_F(OSMSceneLoaderTest, SkyTechniqueOfUnknownTypeChangesNothing)
{
    Recorder rec;
    Load(R"(<scene><skyTechnique type="4" material="Sky" dist="10"/></scene>)", &rec);
    EXPECT_FALSE(engine.sceneManager()->isSkyPlaneEnabled());
    EXPECT_FALSE(engine.sceneManager()->isSkyBoxEnabled());
    EXPECT_FALSE(engine.sceneManager()->isSkyDomeEnabled());
}

TEST_F(OSMSceneLoaderTest, StaticGeometryDestroysItsSourceNodesUnlessKept)
{
    const std::string xml = R"(<scene>
        <entities><entity name="rock" filename="box.mesh"/></entities>
        <staticGeometry><geometry name="rocks" distance="500" CastShadows="no">
          <regionSize x="100" y="100" z="100"/>
          <nodes><node name="pre.rock"/><node name="not_there"/></nodes>
        </geometry></staticGeometry>
      </scene>)";
    Recorder rec;
    // Region size, rendering distance and CastShadows go onto the static geometry. "not_there"
    // names no node and is skipped, so one node reaches the callback; because the recorder returns
    // false, that node is destroyed.
    Load(xml, &rec);
    Ogre::SceneManager* sm = engine.sceneManager();
    ASSERT_TRUE(sm->hasStaticGeometry("rocks"));
    Ogre::StaticGeometry* geometry = sm->getStaticGeometry("rocks");
    EXPECT_FLOAT_EQ(geometry->getRenderingDistance(), 500);
    EXPECT_FALSE(geometry->getCastShadows());
    EXPECT_TRUE(geometry->getRegionDimensions().positionEquals(Ogre::Vector3(100, 100, 100)));
    EXPECT_EQ(rec.staticNodes.size(), 1u);
    EXPECT_FALSE(sm->hasSceneNode("pre.rock"));
}

TEST_F(OSMSceneLoaderTest, StaticGeometryKeepsHiddenSourceNodesWhenTheCallbacksSaySo)
{
    Recorder rec;
    rec.keepStaticNodes = true;
    Load(R"(<scene>
        <entities><entity name="rock" filename="box.mesh"/></entities>
        <staticGeometry><geometry name="rocks" distance="500">
          <nodes><node name="pre.rock"/></nodes></geometry></staticGeometry>
      </scene>)",
         &rec);
    // When the callback returns true, the source node survives but its entity is hidden.
    ASSERT_TRUE(engine.sceneManager()->hasSceneNode("pre.rock"));
    EXPECT_FALSE(engine.sceneManager()->getEntity("pre.rock")->isVisible());
}

TEST_F(OSMSceneLoaderTest, StaticGeometryTakesOnlyNodesOfItsOwnFile)
{
    Recorder rec;
    Ogre::SceneManager* sm = engine.sceneManager();
    Ogre::SceneNode* outsider = sm->getRootSceneNode()->createChildSceneNode("outsider");
    Load(R"(<scene>
        <entities><entity name="rock" filename="box.mesh"/></entities>
        <helpers><helper name="h"><animations><animation name="spin" length="1"><k time="0"/></animation>
          </animations></helper></helpers>
        <staticGeometry><geometry name="rocks">
          <nodes><node name="rock"/><node name="pre.h"/><node name="outsider"/><node name="pre"/>
                 <node name="Ogre/SceneRoot"/></nodes></geometry></staticGeometry>
      </scene>)",
         &rec);
    // Only nodes created from this file count. "rock" is found under its prefixed name, while
    // "outsider", the parent "pre" and the engine's root node are refused and left where they
    // were.
    EXPECT_EQ(rec.staticNodes.size(), 2u) << "the bare name resolves with the prefix; outside nodes are refused";
    EXPECT_FALSE(sm->hasSceneNode("pre.rock"));
    EXPECT_FALSE(sm->hasSceneNode("pre.h"));
    EXPECT_EQ(sm->getAnimation("spin")->getNumNodeTracks(), 0u) << "no track keeps pointing at a destroyed node";
    EXPECT_TRUE(sm->hasSceneNode("outsider"));
    EXPECT_TRUE(sm->hasSceneNode("pre"));
    EXPECT_EQ(outsider->getParentSceneNode(), sm->getRootSceneNode());
}

class OSMSkeletalAnimationTest : public OSMSceneLoaderTest {
protected:
    // rig.skeleton: two bones; skinned.mesh bound to it; the animation file
    // "wave.anim" holds the animation "wave" (bone count as given).
    void WriteRig(int animationBoneCount)
    {
        // The rig has a root bone with one child; the skeleton, and a box mesh skinned to it, are
        // saved to the folder.
        auto& skeletons = Ogre::SkeletonManager::getSingleton();
        Ogre::SkeletonPtr rig = skeletons.create("rig.skeleton", kGroup, true);
        Ogre::Bone* root = rig->createBone("root", 0);
        root->createChild(1);
        rig->setBindingPose();
        ASSERT_TRUE(tooling::WriteSkeletonFile(rig.get(), dir / "rig.skeleton"));

        tooling::BuildBoxMesh("skinned.mesh", kGroup, Ogre::Vector3(1, 1, 1), "BaseWhite", "rig.skeleton");
        ASSERT_TRUE(tooling::WriteMeshFile(Ogre::MeshManager::getSingleton().getByName("skinned.mesh", kGroup),
                                           dir / "skinned.mesh"));

        // "wave" is added after the skeleton file is written, so it exists only in wave.anim.
        Ogre::Animation* wave = rig->createAnimation("wave", 1.0f);
        Ogre::NodeAnimationTrack* track = wave->createNodeTrack(0, rig->getBone(0));
        track->createNodeKeyFrame(0)->setTranslate(Ogre::Vector3::ZERO);
        track->createNodeKeyFrame(1)->setTranslate(Ogre::Vector3(0, 1, 0));
        // The passing test writes with -1; the failing one writes with 5, a count that differs
        // from the rig's two bones.
        ASSERT_TRUE(tooling::WriteOSMAnimationFile(rig.get(), dir / "wave.anim", animationBoneCount));

        // Both are removed from their managers, so the loader reads them from the files.
        Ogre::MeshManager::getSingleton().remove("skinned.mesh", kGroup);
        skeletons.remove("rig.skeleton", kGroup);
    }

    // The second skeleton is never loaded, and the ignored element is not a file; the passing test
    // shows that both are passed over without error.
    const std::string xml = R"(<scene>
        <entities><entity name="man" filename="skinned.mesh"/></entities>
        <skeletal_animations><skeleton name="rig.skeleton"><file name="wave.anim"/><ignored/></skeleton>
          <skeleton name="not_loaded.skeleton"><file name="wave.anim"/></skeleton></skeletal_animations>
      </scene>)";
};

// Animations from the file land on the skeleton and show up as animation states of the entity that
// uses it.
TEST_F(OSMSkeletalAnimationTest, AnimationFilesAddAnimationsToTheSkeletonAndItsEntities)
{
    WriteRig(-1);
    Recorder rec;
    Load(xml, &rec);
    Ogre::Entity* man = engine.sceneManager()->getEntity("pre.man");
    ASSERT_TRUE(man->hasSkeleton());
    EXPECT_TRUE(man->getSkeleton()->hasAnimation("wave"));
    ASSERT_NE(man->getAllAnimationStates(), nullptr);
    EXPECT_TRUE(man->getAllAnimationStates()->hasAnimationState("wave"));
}

TEST_F(OSMSkeletalAnimationTest, ABoneCountThatDiffersIsASectionError)
{
    WriteRig(5);
    Recorder rec;
    // A file written for five bones, against the rig's two, fails the external animations section.
    EXPECT_EQ(LoadError(xml, &rec), "OSMSceneLoader: Error while loading external animations");
    EXPECT_NE(engine.LogText().find("Error while loading external animations"), std::string::npos);
}

TEST(OSMAnimSerializer, ReportsTheSkeletonWhoseBoneCountDiffers)
{
    tvtest::HeadlessEngine engine("osm_anim_log.txt");
    tvtest::TempFolder dir;
    Ogre::SkeletonPtr rig = Ogre::SkeletonManager::getSingleton().create("one.skeleton", "General", true);
    rig->load(); // a loaded skeleton frees its bones when it goes
    rig->createBone("root", 0);
    // The file claims three bones, while this skeleton has one.
    ASSERT_TRUE(tooling::WriteOSMAnimationFile(rig.get(), dir / "a.anim", 3));
    std::string bytes = tvtest::ReadWholeFile(dir / "a.anim");
    // The stream wraps the string's buffer read-only and does not free it on close, so bytes must
    // outlive the stream.
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(bytes.data(), bytes.size(), false, true));
    OSMAnimSerializer serializer;
    try {
        serializer.ImportAnimations(stream, rig.get());
        FAIL() << "no exception";
    } catch (const Ogre::RuntimeAssertionException& e) {
        // The description names the skeleton whose bone count differs.
        EXPECT_EQ(e.getDescription(), "OSMSceneLoader: Animation not valid for skeleton: one.skeleton");
        EXPECT_EQ(e.getSource(), "OSMScene::addAnimation");
    }
}

} // namespace
