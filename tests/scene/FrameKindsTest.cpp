/*
 * Exercises the scene layer's frame kinds on an engine without a render system: type codes and
 * Create per kind, camera field of view, naming, copying and lifetime, particle frames built from
 * a two-emitter template, and the sweep that releases finished particle systems listed in
 * g_ParticleReleaseList. ParticleTest prepares the controller manager, particle plugin and
 * template the particle frames need, and empties the release list before its engine is torn down.
 * The last case needs a real window and checks that activating a camera goes through
 * g_FrameServices and keeps the shown camera alive.
 */
#include "core/ViewHelpers.h"
#include "scene/Camera.h"
#include "scene/FrameKinds.h"
#include "scene/Particle.h"
#include "support/WindowEngine.h"
#include "tests/scene/SceneTestSupport.h"

#include <OgreCamera.h>
#include <OgreControllerManager.h>
#include <OgreParticleEmitter.h>
#include <OgreParticleSystem.h>
#include <OgreParticleSystemManager.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>

#include <cmath>
#include <memory>

using tvtest::SceneTest;

namespace {

// A particle frame that counts its own destruction.
class C_CountedParticle : public C_Particle {
public:
    // The counter is owned by the case and bumped on destruction, so a case sees exactly when a
    // frame dies.
    explicit C_CountedParticle(int* deaths) : m_deaths(deaths) {}

protected:
    // Protected, since frames are freed through Release rather than delete.
    ~C_CountedParticle() override { ++*m_deaths; }

private:
    int* m_deaths;
};

class ParticleTest : public SceneTest {
protected:
    ParticleTest()
    {
        // The emitters come from the particle plugin, as in the game.
        // Particle systems run on the engine's controllers, which a root
        // makes when it initialises; this one never does (no render system).
        if (!Ogre::ControllerManager::getSingletonPtr())
            m_controllers = std::make_unique<Ogre::ControllerManager>();
        engine.root()->loadPlugin(std::string(TRAKVOLT_OGRE_PLUGIN_DIR) + "/Plugin_ParticleFX");
        // So is the billboard renderer registered.
        Ogre::ParticleSystemManager::getSingleton()._initialise();
        Ogre::ParticleSystem* smoke =
            Ogre::ParticleSystemManager::getSingleton().createTemplate("test/smoke", Ogre::RGN_DEFAULT);
        // Two emitters with velocity 2..4, rate 30 and life 1..3, so the scaling checks cover
        // every emitter and have base values to multiply.
        for (int i = 0; i < 2; ++i) {
            Ogre::ParticleEmitter* emitter = smoke->addEmitter("Point");
            emitter->setParticleVelocity(2.0f, 4.0f);
            emitter->setEmissionRate(30.0f);
            emitter->setTimeToLive(1.0f, 3.0f);
        }
    }
    ~ParticleTest() override
    {
        // Whatever a test left in the list goes before the engine does.
        while (!g_ParticleReleaseList.empty()) {
            // Popped before Release: a frame losing its last reference takes itself off the list,
            // as SweepReleasesTheListsReferenceOnce shows.
            C_Particle* p = g_ParticleReleaseList.back();
            g_ParticleReleaseList.pop_back();
            p->Release();
        }
        // Reset last, after any particle frame still listed has been released.
        m_controllers.reset();
    }

    std::unique_ptr<Ogre::ControllerManager> m_controllers;

    // Attaches the shared template and builds the system, returning the same pointer so creation
    // and setup fit in one expression.
    C_Particle* MakeSmoke(C_Particle* particle)
    {
        particle->SetTemplateName("test/smoke");
        particle->CreateSystem();
        return particle;
    }
};

} // namespace

TEST_F(SceneTest, KindCodesAndCreate)
{
    struct Case {
        C_Frame* frame;
        int type;
        bool creates;
    };
    // C_Particle is the one kind here whose Create gives null; the others keep their type and take
    // the last dotted part, "one" from "made.one", as short name.
    const Case cases[] = {
        {new C_Point("p"), FRAME_POINT, true},
        {new C_Visual("v"), FRAME_VISUAL, true},
        {new C_Camera("c"), FRAME_CAMERA, true},
        {new C_Particle(), FRAME_PARTICLE, false},
        {new C_Dummy("d"), FRAME_DUMMY, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.frame->GetType(), c.type);
        C_Frame* made = c.frame->Create("made.one");
        EXPECT_EQ(made != nullptr, c.creates) << c.type;
        if (made) {
            EXPECT_EQ(made->GetType(), c.type);
            EXPECT_EQ(made->GetShortName(), "one");
            made->Release();
        }
        c.frame->Release();
    }
    C_Dummy* dummy = new C_Dummy("box");
    // A fresh dummy's helper box starts empty.
    EXPECT_TRUE(dummy->HelperBox().IsEmpty());
    dummy->Release();
}

TEST_F(SceneTest, CameraFieldOfViewAndLifetime)
{
    C_Camera* camera = new C_Camera("cam");
    ASSERT_NE(camera->GetCamera(), nullptr);
    EXPECT_EQ(camera->GetCamera()->getParentSceneNode(), camera->GetNode());
    EXPECT_TRUE(sceneManager()->hasCamera("cam"));

    int width = g_ScreenWidth, height = g_ScreenHeight;
    g_ScreenWidth = 800;
    g_ScreenHeight = 600;
    camera->SetFieldOfView(60.0f);
    // The vertical angle is the given degrees in radians over the screen aspect: 60 degrees is
    // 1.0472 rad, and 1.0472 / (800 / 600) = 0.7854.
    EXPECT_NEAR(camera->GetCamera()->getFOVy().valueRadians(), 60.0f * 3.14159265f / 180.0f / (800.0f / 600.0f), 1e-5f);
    EXPECT_NEAR(camera->GetCamera()->getFOVy().valueRadians(), 0.785f, 1e-3f);
    // Screen globals are restored so later cases see their original values.
    g_ScreenWidth = width;
    g_ScreenHeight = height;

    // No window: activation does nothing and nothing breaks.
    camera->Activate();

    // A second camera of the same name gets names of its own.
    C_Camera* twin = new C_Camera("cam");
    // The scene manager refuses two cameras under one name, so the twin's engine camera gets a
    // name of its own while its short name stays "cam".
    EXPECT_NE(twin->GetCamera(), camera->GetCamera());
    EXPECT_EQ(twin->GetShortName(), "cam");

    camera->Release();
    twin->Release();
    // Neither camera was shown, so releasing the frames removed both engine cameras and freed the
    // name.
    EXPECT_FALSE(sceneManager()->hasCamera("cam")) << "a camera not shown dies with its frame";
}

TEST_F(SceneTest, CameraOverAnEngineCameraAndCopy)
{
    Ogre::SceneNode* node = sceneManager()->getRootSceneNode()->createChildSceneNode("scene.view");
    Ogre::Camera* engineCamera = sceneManager()->createCamera("scene.view.camera");
    node->attachObject(engineCamera);
    engineCamera->setNearClipDistance(0.5f);
    engineCamera->setFarClipDistance(900.0f);
    engineCamera->setFOVy(Ogre::Radian(0.9f));
    engineCamera->setAspectRatio(1.5f);
    // Wraps an existing engine camera; the short name is the last dotted part of the node name,
    // "view" from "scene.view".
    C_Camera* source = new C_Camera(engineCamera);
    EXPECT_EQ(source->GetNode(), node);
    EXPECT_EQ(source->GetShortName(), "view");

    // A target the source's node tracks, under the copied tree.
    C_Frame* top = new C_Point("top");
    C_Frame* target = new C_Dummy("top.target");
    target->SetParentNode(top);
    // Auto-tracking on the source node is what CopyFrom carries over, looking the target up under
    // the root it is given.
    node->setAutoTracking(true, target->GetNode());

    C_Camera* copy = new C_Camera("copy");
    // The copy takes near and far clip, vertical angle and aspect, plus the tracking target found
    // under top.
    copy->CopyFrom(source, false, top);
    EXPECT_FLOAT_EQ(copy->GetCamera()->getNearClipDistance(), 0.5f);
    EXPECT_FLOAT_EQ(copy->GetCamera()->getFarClipDistance(), 900.0f);
    EXPECT_FLOAT_EQ(copy->GetCamera()->getFOVy().valueRadians(), 0.9f);
    EXPECT_FLOAT_EQ(copy->GetCamera()->getAspectRatio(), 1.5f);
    EXPECT_EQ(copy->GetNode()->getAutoTrackTarget(), target->GetNode());

    // A target not found under root leaves tracking as it was.
    C_Frame* elsewhere = new C_Point("elsewhere");
    C_Camera* untracked = new C_Camera("untracked");
    untracked->CopyFrom(source, false, elsewhere);
    EXPECT_EQ(untracked->GetNode()->getAutoTrackTarget(), nullptr);

    // Tracking is switched off before release so no node is left pointing at a destroyed target
    // node.
    node->setAutoTracking(false);
    copy->GetNode()->setAutoTracking(false);
    // Copies go before their source, and target before top, the frame it hangs under.
    for (C_Frame* f : {static_cast<C_Frame*>(untracked), elsewhere, static_cast<C_Frame*>(copy), target, top,
                       static_cast<C_Frame*>(source)})
        f->Release();
}

TEST_F(ParticleTest, SystemUnderUniqueNameWithFixedBounds)
{
    C_Particle* a = MakeSmoke(new C_Particle());
    C_Particle* b = MakeSmoke(new C_Particle());
    Ogre::ParticleSystem* system = a->GetSystem();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(b->GetSystem(), nullptr);
    EXPECT_NE(system->getName(), b->GetSystem()->getName());
    EXPECT_EQ(system->getParentSceneNode(), a->GetNode());
    // Expected render queue group 70 and fixed bounds of a 20-unit cube centred on the origin.
    EXPECT_EQ(system->getRenderQueueGroup(), 70);
    EXPECT_EQ(system->getBoundingBox().getMinimum(), Ogre::Vector3(-10, -10, -10));
    EXPECT_EQ(system->getBoundingBox().getMaximum(), Ogre::Vector3(10, 10, 10));
    EXPECT_FALSE(a->IsFinished());

    // A second CreateSystem keeps the system and re-enables its emitters.
    a->StopEmitters();
    EXPECT_TRUE(a->IsFinished());
    a->CreateSystem();
    EXPECT_EQ(a->GetSystem(), system);
    EXPECT_FALSE(a->IsFinished());

    std::string name = system->getName();
    // The engine system goes under its unique name, and with no system the frame counts as
    // finished.
    a->DestroySystem();
    EXPECT_EQ(a->GetSystem(), nullptr);
    EXPECT_FALSE(sceneManager()->hasParticleSystem(name));
    EXPECT_TRUE(a->IsFinished());
    a->ScaleVelocity(2.0f); // no system: nothing
    a->Release();
    b->Release();
}

TEST_F(ParticleTest, MissingTemplateIsLogged)
{
    C_Particle* p = new C_Particle();
    p->SetTemplateName("no/such/template");
    p->CreateSystem();
    EXPECT_EQ(p->GetSystem(), nullptr);
    EXPECT_TRUE(p->IsFinished());
    // The engine log names the missing template, and with no system the frame counts as finished.
    EXPECT_NE(engine.LogText().find("no/such/template"), std::string::npos);
    p->Release();
}

TEST_F(ParticleTest, ScalingMultipliesTheBaseValues)
{
    C_Particle* p = MakeSmoke(new C_Particle());
    Ogre::ParticleSystem* system = p->GetSystem();
    // Scaling works from the template's base values: velocity 2..4 times 0.5 gives 1..2, rate 30
    // times 2 gives 60, life 1..3 times 3 gives 3..9.
    p->ScaleVelocity(0.5f);
    p->ScaleEmissionRate(2.0f);
    p->ScaleTimeToLive(3.0f);
    for (unsigned short i = 0; i < system->getNumEmitters(); ++i) {
        Ogre::ParticleEmitter* e = system->getEmitter(i);
        EXPECT_FLOAT_EQ(e->getMinParticleVelocity(), 1.0f);
        EXPECT_FLOAT_EQ(e->getMaxParticleVelocity(), 2.0f);
        EXPECT_FLOAT_EQ(e->getEmissionRate(), 60.0f);
        EXPECT_FLOAT_EQ(e->getMinTimeToLive(), 3.0f);
        EXPECT_FLOAT_EQ(e->getMaxTimeToLive(), 9.0f);
    }
    // Scaling by 1 after 0.5 gives 2..4 again, so factors are not compounded.
    p->ScaleVelocity(1.0f);
    for (unsigned short i = 0; i < system->getNumEmitters(); ++i) {
        EXPECT_FLOAT_EQ(system->getEmitter(i)->getMinParticleVelocity(), 2.0f);
        EXPECT_FLOAT_EQ(system->getEmitter(i)->getMaxParticleVelocity(), 4.0f);
    }
    p->Release();
}

TEST_F(ParticleTest, SweepReleasesFinishedSystemsOnly)
{
    int deaths = 0;
    C_Particle* running = MakeSmoke(new C_CountedParticle(&deaths));
    C_Particle* stopped = MakeSmoke(new C_CountedParticle(&deaths));
    C_Particle* empty = new C_CountedParticle(&deaths); // never had a system
    // Each frame is listed and then loses its creator's reference, leaving the list as its only
    // owner.
    for (C_Particle* p : {running, stopped, empty}) {
        C_Particle::ReleaseWhenFinished(p);
        p->Release();
    }
    stopped->StopEmitters();
    // A negative timer makes this sweep due; the sweep sets it back to 2.
    g_ParticleCheckTimer = -0.1f;
    ReleaseFinishedParticles();
    EXPECT_EQ(g_ParticleCheckTimer, 2.0f);
    // The stopped frame and the one without a system both count as finished, so two die; the
    // running one stays listed.
    EXPECT_EQ(deaths, 2);
    ASSERT_EQ(g_ParticleReleaseList.size(), 1u);
    EXPECT_EQ(g_ParticleReleaseList[0], running);

    // A running system survives every sweep until its emitters stop.
    ReleaseFinishedParticles();
    EXPECT_EQ(deaths, 2);
    running->StopEmitters();
    ReleaseFinishedParticles();
    EXPECT_EQ(deaths, 3);
    EXPECT_TRUE(g_ParticleReleaseList.empty());
}

TEST_F(ParticleTest, SweepReleasesTheListsReferenceOnce)
{
    int deaths = 0;
    C_Particle* p = MakeSmoke(new C_CountedParticle(&deaths));
    C_Particle::ReleaseWhenFinished(p); // p's creator keeps its reference too
    p->StopEmitters();
    ReleaseFinishedParticles();
    // The list drops only its own reference; the creator's keeps the frame alive.
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_TRUE(g_ParticleReleaseList.empty());
    ReleaseFinishedParticles();
    EXPECT_EQ(p->GetRefCount(), 1) << "the list let go once, not at every sweep";

    // A frame that dies while listed (its last reference dropped by hand)
    // leaves the list.
    C_Particle::ReleaseWhenFinished(p);
    C_Particle* other = MakeSmoke(new C_CountedParticle(&deaths));
    C_Particle::ReleaseWhenFinished(other);
    other->Release();
    ASSERT_EQ(g_ParticleReleaseList.size(), 2u);
    // Listing p again took a second reference, so two Releases are needed; the second frees p,
    // which takes itself off the list.
    p->Release();
    p->Release();
    EXPECT_EQ(deaths, 1);
    ASSERT_EQ(g_ParticleReleaseList.size(), 1u);
    EXPECT_EQ(g_ParticleReleaseList[0], other);
}

namespace {
std::vector<std::string> g_viewCalls;
}

TEST(CameraWindow, ActivateShowsTheCameraAndKeepsItAlive)
{
    tvtest::WindowEngine engine{"camera_window_log.txt", 80, 60};
    TV_REQUIRE_WINDOW(engine);
    g_RenderWindow = engine.window();
    Ogre::Camera* first = engine.sceneManager()->createCamera("first");
    first->setNearClipDistance(0.25f);
    first->setFarClipDistance(500.0f);
    first->setAspectRatio(1.25f);
    Ogre::Viewport* viewport = engine.window()->addViewport(first);

    // A camera of a scene file takes the shown camera's lens, not its view angle.
    Ogre::SceneNode* node = engine.sceneManager()->getRootSceneNode()->createChildSceneNode("scene.cam");
    Ogre::Camera* fromFile = engine.sceneManager()->createCamera("scene.cam");
    node->attachObject(fromFile);
    fromFile->setFOVy(Ogre::Radian(0.5f));
    // Wrapping the file camera gives it the shown camera's near clip, far clip and aspect, while
    // its own 0.5 rad vertical angle stays.
    C_Camera* fileCamera = new C_Camera(fromFile);
    EXPECT_FLOAT_EQ(fromFile->getNearClipDistance(), 0.25f);
    EXPECT_FLOAT_EQ(fromFile->getFarClipDistance(), 500.0f);
    EXPECT_FLOAT_EQ(fromFile->getAspectRatio(), 1.25f);
    EXPECT_FLOAT_EQ(fromFile->getFOVy().valueRadians(), 0.5f);

    g_viewCalls.clear();
    // These stubs record, in order, the service calls the camera makes while it activates.
    g_FrameServices.isPostProcessOn = [] { return true; };
    g_FrameServices.sceneViewport = [] { return GetWindowViewport(0); };
    g_FrameServices.setPostProcess = [](bool on) { g_viewCalls.push_back(on ? "post on" : "post off"); };
    g_FrameServices.applyViewDistance = [](Ogre::Camera* c) { g_viewCalls.push_back("distance " + c->getName()); };
    C_Camera* game = new C_Camera("game");
    game->Activate();
    EXPECT_EQ(viewport->getCamera(), game->GetCamera());
    // With isPostProcessOn reporting true, activation turns post-processing off, then on again,
    // then applies the view distance to the new camera.
    EXPECT_EQ(g_viewCalls, (std::vector<std::string>{"post off", "post on", "distance game"}));

    // The camera being shown outlives its frame; the others die with theirs.
    game->Release();
    // The shown camera stays in the scene manager because the viewport still uses it.
    EXPECT_TRUE(engine.sceneManager()->hasCamera("game"));
    fileCamera->Release();
    EXPECT_FALSE(engine.sceneManager()->hasCamera("scene.cam"));

    // The services and the window global go back to empty so later cases neither hit these stubs
    // nor reach this window.
    g_FrameServices = S_FrameServices{};
    g_RenderWindow = nullptr;
}
