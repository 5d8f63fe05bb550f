/*
 * Tests for the frame objects that wrap engine scene nodes: short and unique names, the swap
 * between the game's axes and the engine's, local and world placement, reference counting of frame
 * children, child lookup, visibility, bounding boxes, deep copies, effect hooks, and how a frame's
 * lifetime follows its node. Each test runs under the SceneTest fixture, creates frames with new
 * and ends by calling Release on each frame it still holds, usually children before parents.
 * Effect hooks are swapped in through g_FrameServices. A counting point subclass records
 * destructor runs, so a test can tell whether a Release actually destroyed a frame.
 */
#include "scene/Camera.h"
#include "scene/FrameKinds.h"
#include "tests/scene/SceneTestSupport.h"

#include <OgreEntity.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <cmath>
#include <set>
#include <vector>

using tvtest::SceneTest;

namespace {

// Tolerance for float checks that pass through axis swaps and quaternion or matrix conversions,
// each of which adds rounding.
constexpr float kTol = 1e-5f;

// A point that counts its own destruction.
class C_CountedPoint : public C_Point {
public:
    // The counter must outlive the frame, because the destructor writes through the pointer.
    C_CountedPoint(const char* name, int* deaths) : C_Point(name), m_deaths(deaths) {}

protected:
    // Runs once the last reference goes away, so a rise in the counter shows that a Release really
    // destroyed the frame.
    ~C_CountedPoint() override { ++*m_deaths; }

private:
    int* m_deaths;
};

::testing::AssertionResult MatricesNear(const S_Matrix34& a, const S_Matrix34& b, float tol)
{
    // Compares all twelve elements of the 3x4 matrix and reports the first index outside the
    // tolerance, so a failure names the element that differs.
    for (int i = 0; i < 12; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > tol)
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    return ::testing::AssertionSuccess();
}

// The optional label is added to each failing component check, to tell apart several vector checks
// in one test.
void ExpectVector(const S_Vector3& v, float x, float y, float z, const char* what = "")
{
    EXPECT_NEAR(v.x, x, kTol) << what;
    EXPECT_NEAR(v.y, y, kTol) << what;
    EXPECT_NEAR(v.z, z, kTol) << what;
}

// Lists the node names of the frame's own children in slot order, so tests can see how a removal
// reorders the slots.
std::vector<std::string> ChildNames(C_Frame* frame)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < frame->GetNumChildren(); ++i)
        names.push_back(frame->GetChild(i)->GetData()->nodeName);
    return names;
}

} // namespace

// The short name is the text after the first '.', or the whole name when there is none;
// "model.wheel.left" keeps "wheel.left" and ".lead" drops only the leading dot.
TEST_F(SceneTest, FrameShortNames)
{
    struct Case {
        const char* nodeName;
        const char* shortName;
    };
    const Case cases[] = {
        {"scene.house", "house"},
        {"plain", "plain"},
        {"model.wheel.left", "wheel.left"},
        {".lead", "lead"},
    };
    for (const Case& c : cases) {
        C_Frame* frame = new C_Point(c.nodeName);
        EXPECT_EQ(frame->GetData()->nodeName, c.nodeName);
        EXPECT_EQ(frame->GetShortName(), c.shortName);
        EXPECT_EQ(frame->GetName().text, c.shortName);
        EXPECT_EQ(frame->GetName().hash, HashName(c.shortName));
        // Renaming changes only the frame's hashed name; its hash equals that of the lowercase
        // "other", so the hash ignores case.
        frame->SetName("Other");
        EXPECT_EQ(frame->GetName().hash, HashName("other"));
        EXPECT_EQ(frame->GetData()->nodeName, c.nodeName) << "the node keeps its name";
        frame->Release();
    }
}

// A second frame asking for an existing node name gets a different node name, yet its short name
// and hashed name still equal the first frame's.
TEST_F(SceneTest, FrameNodeNamesAreUniqueAndKeepShortNames)
{
    // Two copies of one model name their parts alike.
    C_Frame* first = new C_Dummy("car.wheel");
    C_Frame* second = new C_Dummy("car.wheel");
    EXPECT_EQ(first->GetData()->nodeName, "car.wheel");
    EXPECT_NE(second->GetData()->nodeName, "car.wheel");
    EXPECT_EQ(second->GetShortName(), "wheel");
    EXPECT_EQ(second->GetName(), first->GetName());
    // A name without '.' keeps the whole name as its short name.
    C_Frame* third = new C_Point("barrel");
    C_Frame* fourth = new C_Point("barrel");
    EXPECT_EQ(fourth->GetShortName(), "barrel");

    // Unnamed frames get names of their own, never the engine's empty one.
    std::set<std::string> names;
    std::vector<C_Frame*> unnamed;
    for (int i = 0; i < 5; ++i) {
        // A null node makes the frame create its own node; the set below checks that five such
        // frames get five distinct, non-empty names.
        unnamed.push_back(new C_Point(static_cast<Ogre::SceneNode*>(nullptr)));
        names.insert(unnamed.back()->GetData()->nodeName);
    }
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(names.count(""), 0u);
    for (C_Frame* f : unnamed)
        f->Release();
    for (C_Frame* f : {first, second, third, fourth})
        f->Release();
    // Releasing the frames also removed their nodes, so the scene manager no longer finds the
    // name.
    EXPECT_FALSE(sceneManager()->hasSceneNode("car.wheel")) << "released frames destroy their nodes";
}

// The game's (x, y, z) is stored on the node as (x, z, y): setting (1, 2, 3) leaves the node at
// (1, 3, 2), while every getter reports game axes.
TEST_F(SceneTest, FrameExchangesYAndZ)
{
    C_Frame* frame = new C_Point("p");
    frame->SetPosition({1, 2, 3});
    Ogre::Vector3 node = frame->GetNode()->getPosition();
    EXPECT_FLOAT_EQ(node.x, 1);
    EXPECT_FLOAT_EQ(node.y, 3);
    EXPECT_FLOAT_EQ(node.z, 2);
    S_Vector3 p;
    frame->GetPosition(p);
    ExpectVector(p, 1, 2, 3);
    // Column 3 holds the translation, and row 1 is the game's Y, so 2 shows that the matrix is
    // read back in game axes.
    EXPECT_FLOAT_EQ(frame->GetMatrix()(1, 3), 2.0f);

    // 90 degrees about the engine's Y (up) axis is 90 degrees about the
    // game's Z (up) axis, in the game's quaternion convention.
    frame->GetNode()->setOrientation(Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y));
    S_Quaternion aboutZ;
    QuatFromAxisAngle({0, 0, 1}, 1.5707963f, aboutZ);
    S_Matrix34 expected;
    QuatToMat34(aboutZ, expected);
    expected(0, 3) = 1;
    expected(1, 3) = 2;
    expected(2, 3) = 3;
    EXPECT_TRUE(MatricesNear(frame->GetMatrix(), expected, kTol));
    S_Quaternion q;
    frame->GetOrientation(q);
    // A quaternion and its negation give the same rotation, so the check wants the absolute dot
    // product to be 1 rather than equal components.
    EXPECT_NEAR(std::fabs(q.x * aboutZ.x + q.y * aboutZ.y + q.z * aboutZ.z + q.w * aboutZ.w), 1.0f, kTol);

    // Matrices and orientations go in and come back out unchanged.
    S_Quaternion general{0.3f, -0.5f, 0.2f, 0.7f};
    // Normalising first makes the matrix a pure rotation, which is needed for SetMatrix and
    // GetMatrix to round-trip it within kTol.
    QuatNormalize(general);
    S_Matrix34 m;
    QuatToMat34(general, m);
    m(0, 3) = -4;
    m(1, 3) = 5;
    m(2, 3) = 6;
    frame->SetMatrix(m);
    EXPECT_TRUE(MatricesNear(frame->GetMatrix(), m, kTol));
    // SetOrientation replaces only the rotation; the expected matrix keeps the translation (-4, 5,
    // 6) that SetMatrix set just before.
    frame->SetOrientation(aboutZ);
    S_Matrix34 turned = expected;
    turned(0, 3) = -4;
    turned(1, 3) = 5;
    turned(2, 3) = 6;
    EXPECT_TRUE(MatricesNear(frame->GetMatrix(), turned, kTol)) << "orientation kept the position";

    // The forward axis.
    frame->SetDirection({3, 0, 0});
    S_Vector3 d;
    frame->GetDirection(d);
    ExpectVector(d, 1, 0, 0, "direction");
    frame->GetPosition(p);
    ExpectVector(p, -4, 5, 6, "position unchanged");
    frame->Release();
}

// The child hangs under the parent's node only; with FRAME_WORLD_SPACE its position and matrix are
// given and read in world axes instead of the parent's.
TEST_F(SceneTest, FrameWorldMatrixAndWorldSpace)
{
    C_Frame* parent = new C_Point("parent");
    C_Frame* child = new C_Point("child");
    // SetParentNode links the nodes only, so GetParent sees the parent while the frame child list,
    // and so GetParentFrame, stays empty.
    child->SetParentNode(parent);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_TRUE(child->HasParent());
    EXPECT_EQ(child->GetParentFrame(), nullptr) << "the node tree only";

    S_Matrix34 parentMatrix;
    // A rotation toward the (1, 1, 0) diagonal plus a translation of (10, 20, 30), so both parts
    // of the parent's matrix affect the child.
    Mat34FromDirection(1, 1, 0, parentMatrix);
    parentMatrix(0, 3) = 10;
    parentMatrix(1, 3) = 20;
    parentMatrix(2, 3) = 30;
    parent->SetMatrix(parentMatrix);
    child->SetPosition({1, 0, 0});
    S_Matrix34 expected;
    // The child's world matrix is its local matrix multiplied by the parent's, in that argument
    // order.
    Mat34Multiply(child->GetMatrix(), parentMatrix, expected);
    EXPECT_TRUE(MatricesNear(child->GetWorldMatrix(), expected, 1e-4f));

    // World space: positions and matrices are given in world axes.
    child->AddFlags(FRAME_WORLD_SPACE);
    child->SetPosition({5, 6, 7});
    S_Vector3 p;
    child->GetPosition(p);
    ExpectVector(p, 5, 6, 7);
    // With the world bit set, GetMatrix also reports world values, so its game-Z translation is
    // the 7 just set.
    EXPECT_NEAR(child->GetMatrix()(2, 3), 7.0f, 1e-4f);
    S_Matrix34 world;
    Mat34FromDirection(0, 0, 1, world);
    world(0, 3) = -1;
    child->SetMatrix(world);
    EXPECT_TRUE(MatricesNear(child->GetWorldMatrix(), world, 1e-4f));

    // Directions and orientations too.
    child->SetDirection({0, 2, 0});
    S_Vector3 d;
    child->GetDirection(d);
    ExpectVector(d, 0, 1, 0, "world direction");
    S_Quaternion q{0.1f, 0.2f, -0.3f, 0.9f}, back;
    QuatNormalize(q);
    child->SetOrientation(q);
    child->GetOrientation(back);
    EXPECT_NEAR(std::fabs(q.x * back.x + q.y * back.y + q.z * back.z + q.w * back.w), 1.0f, 1e-4f);
    child->GetPosition(p);
    // SetMatrix placed the child at world x = -1; the direction and orientation calls after it
    // must leave that unchanged.
    EXPECT_NEAR(p.x, -1.0f, 1e-4f) << "turning keeps the position";

    // Under the scene's root frame world placement needs no conversion.
    g_FrameServices.sceneRoot = parent;
    child->SetPosition({1, 2, 3});
    Ogre::Vector3 local = child->GetNode()->getPosition();
    EXPECT_FLOAT_EQ(local.x, 1);
    EXPECT_FLOAT_EQ(local.y, 3);
    EXPECT_FLOAT_EQ(local.z, 2);

    // SetWorldMatrix converts whatever the world bit.
    g_FrameServices.sceneRoot = nullptr;
    child->ClearFlags(FRAME_WORLD_SPACE);
    // The world bit is cleared first, to show that SetWorldMatrix converts through the parent even
    // without it.
    child->SetWorldMatrix(world);
    EXPECT_TRUE(MatricesNear(child->GetWorldMatrix(), world, 1e-4f));

    // Passing null detaches the node, so GetParent then returns null.
    child->SetParentNode(nullptr);
    EXPECT_EQ(child->GetParent(), nullptr);
    child->Release();
    parent->Release();
}

// new gives a frame one reference and AddChild takes another, hence 2; Release returns the count
// that is left.
TEST_F(SceneTest, FrameReferenceCounting)
{
    int deaths = 0;
    C_Frame* a = new C_Point("a");
    C_Frame* b = new C_Point("b");
    C_Frame* child = new C_CountedPoint("child", &deaths);
    a->AddChild(child);
    EXPECT_EQ(child->GetRefCount(), 2);
    EXPECT_EQ(child->Release(), 1) << "a holds the only reference now";

    // Moving to b: the reference is taken before a lets go.
    b->AddChild(child);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(child->GetRefCount(), 1);
    EXPECT_EQ(child->GetParentFrame(), b);
    EXPECT_EQ(a->GetNumChildren(), 0u);
    ASSERT_EQ(b->GetNumChildren(), 1u);
    // A second AddChild to the current parent changes neither the reference count nor, as the
    // earlier check shows, the single child slot.
    b->AddChild(child);
    EXPECT_EQ(child->GetRefCount(), 1) << "adding to the same parent changes nothing";

    // Removing from a frame that is not the parent changes nothing.
    a->RemoveChild(child);
    EXPECT_EQ(deaths, 0);

    // Releasing the parent releases its children.
    EXPECT_EQ(b->Release(), 0);
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(sceneManager()->hasSceneNode("child"));
    // a lost its child in the move, so this release destroys only a itself.
    a->Release();
}

// Removing slot i moves the last child into slot i: removing slot 0 from c0, c1, c2 leaves c2, c1.
// Each removal destroys exactly one child, and releasing the parent destroys the other two.
TEST_F(SceneTest, FrameRemoveChildMovesLastIntoSlot)
{
    struct Case {
        int removed;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {1, {"c0", "c2"}}, // last but one: the last moves into its slot
        {0, {"c2", "c1"}}, // first: order not kept
        {2, {"c0", "c1"}},
    };
    for (const Case& c : cases) {
        int deaths = 0;
        C_Frame* parent = new C_Point("parent");
        C_Frame* children[3];
        for (int i = 0; i < 3; ++i) {
            std::string name = "c" + std::to_string(i);
            children[i] = new C_CountedPoint(name.c_str(), &deaths);
            parent->AddChild(children[i]);
            // Dropping the creation reference leaves the parent with the only one, so RemoveChild
            // destroys the child and the death counter goes up.
            children[i]->Release();
        }
        parent->RemoveChild(children[c.removed]);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(ChildNames(parent), c.left);
        parent->Release();
        EXPECT_EQ(deaths, 3);
    }
}

// FindChild matches the hashed short name without regard to case. It looks at child nodes from the
// last to the first, goes below direct children only with FIND_RECURSIVE, and returns null for a
// node that has no frame.
TEST_F(SceneTest, FrameFindChild)
{
    C_Frame* root = new C_Point("root");
    C_Frame* a = new C_Point("x.door");
    C_Frame* b = new C_Dummy("y.wheel");
    C_Frame* c = new C_Point("z.door");
    C_Frame* deep = new C_Point("w.light");
    for (C_Frame* f : {a, b, c})
        f->SetParentNode(root);
    deep->SetParentNode(b);
    // Created after the three frame nodes, this node is child index 3; it counts in
    // GetNumChildNodes but has no frame, so it never matches, not even its "light".
    Ogre::SceneNode* bare = root->GetNode()->createChildSceneNode("bare.light"); // no frame
    (void)bare;

    EXPECT_EQ(root->FindChild(S_HashedName("DOOR")), c) << "child nodes from the last to the first";
    EXPECT_EQ(root->FindChild(S_HashedName("wheel")), b);
    EXPECT_EQ(root->FindChild(S_HashedName("light")), nullptr) << "not recursive";
    EXPECT_EQ(root->FindChild(S_HashedName("light"), FIND_RECURSIVE), deep);
    EXPECT_EQ(root->FindChild(S_HashedName("none"), FIND_RECURSIVE), nullptr);
    EXPECT_EQ(root->GetNumChildNodes(), 4);
    EXPECT_EQ(root->GetChildNodeFrame(3), nullptr);

    // The deepest frame is released first and the root last.
    for (C_Frame* f : {deep, a, b, c, root})
        f->Release();
}

// Hiding a frame hides the attached objects of its whole subtree but leaves cameras alone. A frame
// hidden on its own stays hidden, together with its subtree, when its parent is shown again, and
// IsHidden reports only a frame's own hiding.
TEST_F(SceneTest, FrameVisibility)
{
    Ogre::MeshPtr mesh = tvtest::MakeBoxMesh("vis.mesh", {-1, -1, -1}, {1, 1, 1});
    auto withEntity = [&](const char* name) {
        C_Visual* v = new C_Visual(name);
        v->GetNode()->attachObject(sceneManager()->createEntity(mesh));
        return v;
    };
    // Looks only at the first attached object, which each test visual gets from withEntity.
    auto shown = [](C_Frame* f) { return f->GetNode()->getAttachedObject(0)->getVisible(); };
    C_Visual* parent = withEntity("parent");
    C_Visual* child = withEntity("child");
    C_Visual* grandchild = withEntity("grandchild");
    C_Camera* camera = new C_Camera("camera");
    child->SetParentNode(parent);
    grandchild->SetParentNode(child);
    camera->SetParentNode(parent);

    // The camera is made visible on purpose, so that the later check shows the parent's hiding
    // skipped it.
    camera->GetCamera()->setVisible(true);
    parent->SetVisible(false);
    EXPECT_FALSE(shown(parent));
    EXPECT_FALSE(shown(child));
    EXPECT_FALSE(shown(grandchild));
    EXPECT_TRUE(camera->GetCamera()->getVisible()) << "cameras are left alone";
    child->SetVisible(false);
    parent->SetVisible(true);
    EXPECT_TRUE(shown(parent));
    EXPECT_FALSE(shown(child)) << "a hidden child stays hidden";
    EXPECT_FALSE(shown(grandchild)) << "and so does its subtree";
    EXPECT_TRUE(child->IsHidden());
    EXPECT_FALSE(grandchild->IsHidden());
    child->SetVisible(true);
    EXPECT_TRUE(shown(child));
    EXPECT_TRUE(shown(grandchild));

    for (C_Frame* f : {static_cast<C_Frame*>(camera), static_cast<C_Frame*>(grandchild),
                       static_cast<C_Frame*>(child), static_cast<C_Frame*>(parent)})
        f->Release();
}

TEST_F(SceneTest, FrameBoundingBoxes)
{
    // A visual without entities is the single point at its origin.
    C_Visual* empty = new C_Visual("empty");
    S_BoundingBox box;
    S_Matrix34 moved = g_IdentityMatrix34;
    moved(0, 3) = 4;
    // With no entities, the box collapses to the matrix's origin, (4, 0, 0) here. Computing it
    // also sets FRAME_BOX_CACHED.
    empty->ComputeBoundingBox(box, moved);
    ExpectVector(box.minimum, 4, 0, 0);
    ExpectVector(box.maximum, 4, 0, 0);
    EXPECT_TRUE(empty->GetFlags() & FRAME_BOX_CACHED);

    // Engine box (-1, -2, -3)..(2, 1, 1) is game (-1, -3, -2)..(2, 1, 1).
    Ogre::MeshPtr mesh = tvtest::MakeBoxMesh("box.mesh", {-1, -2, -3}, {2, 1, 1});
    C_Visual* visual = new C_Visual("visual");
    visual->GetNode()->attachObject(sceneManager()->createEntity(mesh));
    // The box holds the frame's own entities plus its visible subtree, while the cached own box
    // leaves the children out.
    visual->GetBoundingBox(box, true);
    ExpectVector(box.minimum, -1, -3, -2, "own minimum");
    ExpectVector(box.maximum, 2, 1, 1, "own maximum");
    ExpectVector(visual->Box().minimum, -1, -3, -2, "cached");

    // A child twice the size one unit up (game Z), and a hidden child.
    C_Visual* child = new C_Visual("child");
    child->GetNode()->attachObject(sceneManager()->createEntity(mesh));
    child->SetParentNode(visual);
    child->SetPosition({0, 0, 10});
    child->GetNode()->setScale(2, 2, 2);
    C_Visual* hidden = new C_Visual("hidden");
    hidden->GetNode()->attachObject(sceneManager()->createEntity(mesh));
    hidden->SetParentNode(visual);
    hidden->SetPosition({100, 0, 0});
    hidden->SetVisible(false);
    // The child's own box doubled is (-2, -6, -4)..(4, 2, 2). Moved up 10 in Z it is (-2, -6,
    // 6)..(4, 2, 12). Joined with (-1, -3, -2)..(2, 1, 1), that gives the expected box. The hidden
    // child at x = 100 adds nothing, so max x stays 4.
    visual->GetBoundingBox(box, true);
    ExpectVector(box.minimum, -2, -6, -2, "with child");
    ExpectVector(box.maximum, 4, 2, 12, "with child");
    ExpectVector(visual->GetCachedBoundingBox().maximum, 2, 1, 1, "own box unchanged");

    // Boxes of other kinds stay empty unless set.
    C_Frame* point = new C_Point("point");
    // Only visuals compute their box here; a point reports an empty one.
    EXPECT_TRUE(point->GetCachedBoundingBox().IsEmpty());

    // Corners through a matrix.
    S_BoundingBox unit, out;
    unit.minimum = {-1, -1, -1};
    unit.maximum = {1, 1, 1};
    S_Matrix34 turn;
    Mat34FromDirection(1, 1, 0, turn);
    // Every corner goes through the matrix. Turning toward the (1, 1, 0) diagonal moves the corner
    // (1, -1) to x = sqrt(2), while z stays at -1.
    TransformBoxCorners(unit, turn, out);
    EXPECT_NEAR(out.maximum.x, std::sqrt(2.0f), kTol);
    EXPECT_NEAR(out.minimum.z, -1.0f, kTol);

    for (C_Frame* f : {static_cast<C_Frame*>(empty), static_cast<C_Frame*>(visual), point})
        f->Release();
}

// The expected radius sqrt(14) is the length of the stored minimum corner (-1, -2, -3), the longer
// of the two stored corners; the maximum (2, 1, 1) is only sqrt(6) long. Entry 1 of Bounds stays
// zero.
TEST_F(SceneTest, VisualBoundingRadius)
{
    C_Visual* visual = new C_Visual("v");
    visual->Box().minimum = {-1, -2, -3};
    visual->Box().maximum = {2, 1, 1};
    // The box is written by hand, so the cached flag is set by hand as well, making
    // UpdateBoundingRadius use these corners.
    visual->AddFlags(FRAME_BOX_CACHED);
    visual->UpdateBoundingRadius();
    EXPECT_NEAR(visual->Bounds(0).radius, std::sqrt(14.0f), kTol);
    ExpectVector(visual->Bounds(0).minimum, -1, -2, -3);
    EXPECT_EQ(visual->Bounds(1).radius, 0.0f);
    visual->Release();
}

// CopyFrom copies the source's frame subtree under a new root. Frames attached only by node still
// get copied, and frameless nodes are skipped. Every copy also becomes a frame child of the root
// named in the third argument, and the node links follow the source's shape.
TEST_F(SceneTest, FrameDeepCopy)
{
    Ogre::MeshPtr mesh = tvtest::MakeBoxMesh("copy.mesh", {-1, -1, -1}, {1, 1, 1});
    // Source: a visual and then a dummy as child nodes; the dummy carries a
    // visual of its own.
    C_Frame* source = new C_Point("src");
    C_Visual* body = new C_Visual("src.body");
    body->GetNode()->attachObject(sceneManager()->createEntity(mesh));
    body->AddVisualFlags(VISUAL_NO_COLLISION);
    body->SetVisible(false);
    body->SetParentNode(source);
    body->SetPosition({1, 2, 3});
    C_Dummy* helper = new C_Dummy("src.helper");
    helper->HelperBox().minimum = {-1, -2, -3};
    helper->HelperBox().maximum = {1, 2, 3};
    helper->SetParentNode(source);
    helper->GetNode()->setScale(2, 3, 4);
    C_Visual* lamp = new C_Visual("src.lamp");
    lamp->SetParentNode(helper);
    Ogre::SceneNode* bare = source->GetNode()->createChildSceneNode("src.bare"); // no frame: skipped
    (void)bare;

    C_Frame* copy = new C_Point("dst");
    // A return value of 0 reports success; a mismatched kind gives 1, as the visual-from-dummy
    // call below shows.
    EXPECT_EQ(copy->CopyFrom(source, true, copy), 0);

    // Dummies first; every copy is a frame child of the root, named
    // "<root short>.<child short>". A copy joins the root after its own
    // descendants.
    EXPECT_EQ(ChildNames(copy), (std::vector<std::string>{"dst.lamp", "dst.helper", "dst.body"}));
    C_Frame* lampCopy = copy->GetChild(0);
    C_Frame* helperCopy = copy->GetChild(1);
    C_Frame* bodyCopy = copy->GetChild(2);
    EXPECT_EQ(helperCopy->GetType(), FRAME_DUMMY);
    EXPECT_EQ(bodyCopy->GetType(), FRAME_VISUAL);
    EXPECT_EQ(bodyCopy->GetName().text, "body");
    // The node tree has the source's shape.
    EXPECT_EQ(helperCopy->GetParent(), copy);
    EXPECT_EQ(bodyCopy->GetParent(), copy);
    EXPECT_EQ(lampCopy->GetParent(), helperCopy);
    // Two child nodes, not three: the lamp copy hangs under the helper copy, and the bare node was
    // skipped.
    EXPECT_EQ(copy->GetNumChildNodes(), 2);
    // Placement, scale, helper box, visual flags and entities travel; hiding does not.
    S_Vector3 p;
    bodyCopy->GetPosition(p);
    ExpectVector(p, 1, 2, 3);
    EXPECT_EQ(helperCopy->GetNode()->getScale(), Ogre::Vector3(2, 3, 4));
    ExpectVector(static_cast<C_Dummy*>(helperCopy)->HelperBox().maximum, 1, 2, 3);
    EXPECT_EQ(static_cast<C_Visual*>(bodyCopy)->GetVisualFlags(), VISUAL_NO_COLLISION);
    EXPECT_FALSE(bodyCopy->IsHidden());
    ASSERT_EQ(bodyCopy->GetNode()->numAttachedObjects(), 1);
    // The copy has its own entity rather than sharing the source's.
    EXPECT_NE(bodyCopy->GetNode()->getAttachedObject(0), body->GetNode()->getAttachedObject(0));

    // A second copy of the same source keeps the short names.
    C_Frame* again = new C_Point("dst");
    again->CopyFrom(source, true, again);
    ASSERT_EQ(again->GetNumChildren(), 3u);
    EXPECT_EQ(again->GetChild(2)->GetShortName(), "body");
    EXPECT_NE(again->GetChild(2)->GetData()->nodeName, "dst.body");

    // A visual copies only from a visual.
    C_Visual* target = new C_Visual("target");
    // A visual target refuses a dummy source and returns 1.
    EXPECT_EQ(target->CopyFrom(helper, false, nullptr), 1);

    for (C_Frame* f : {static_cast<C_Frame*>(target), again, copy})
        f->Release();
    // The copies are released before the source tree. Each source frame was attached by node only,
    // so each still holds its creation reference and needs its own Release.
    for (C_Frame* f : {static_cast<C_Frame*>(lamp), static_cast<C_Frame*>(helper), static_cast<C_Frame*>(body), source})
        f->Release();
}

namespace {
// Records each hook call in order, so the tests can compare the whole sequence.
std::vector<std::string> g_calls;
}

// A copy takes the billboard, glow and target flags, adds FRAME_HAS_EFFECTS and drops
// FRAME_HIDDEN. It calls the billboard, glow and target hooks in that order, with the source first
// in each pair.
TEST_F(SceneTest, FrameCopyAndDestructionCallTheEffects)
{
    g_calls.clear();
    g_FrameServices.addBillboardFrame = [](C_Frame* f) { g_calls.push_back("billboard " + f->GetShortName()); };
    g_FrameServices.copyGlowFlares = [](C_Frame* s, C_Frame* f) {
        g_calls.push_back("glow " + s->GetShortName() + "->" + f->GetShortName());
    };
    g_FrameServices.refreshTarget = [](C_Frame* f, C_Frame* s) {
        g_calls.push_back("target " + s->GetShortName() + "->" + f->GetShortName());
    };
    g_FrameServices.unregisterEffects = [](C_Frame* f) { g_calls.push_back("unregister " + f->GetShortName()); };
    g_FrameServices.forgetAnimatedFrame = [](C_Frame* f) { g_calls.push_back("animated " + f->GetShortName()); };

    C_Frame* source = new C_Point("source");
    source->AddFlags(FRAME_BILLBOARD | FRAME_GLOW | FRAME_TARGET | FRAME_HIDDEN);
    C_Frame* copy = new C_Point("copy");
    copy->CopyFrom(source, false, nullptr);
    EXPECT_EQ(copy->GetFlags(), FRAME_BILLBOARD | FRAME_HAS_EFFECTS | FRAME_GLOW | FRAME_TARGET);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"billboard copy", "glow source->copy", "target source->copy"}));

    g_calls.clear();
    copy->AddFlags(FRAME_ANIMATED);
    // The calls expected below show that the copy's release first forgets the animated frame and
    // then unregisters effects, while the source, which never got FRAME_HAS_EFFECTS, causes no
    // call.
    copy->Release();
    source->Release(); // no 0x20: no unregistering
    EXPECT_EQ(g_calls, (std::vector<std::string>{"animated copy", "unregister copy"}));
}

TEST_F(SceneTest, FrameSurvivesItsNodeWhileHeld)
{
    int deaths = 0;
    C_Frame* frame = new C_CountedPoint("held", &deaths);
    // The extra reference stands for a second owner, so destroying the node alone must not destroy
    // the frame.
    frame->AddRef(); // another owner
    sceneManager()->destroySceneNode(frame->GetNode());
    EXPECT_EQ(deaths, 0);
    // Destroying the node from outside detaches it from the frame, leaving a null node, an empty
    // short name and one reference fewer: from 2 to 1.
    EXPECT_EQ(frame->GetNode(), nullptr);
    EXPECT_EQ(frame->GetShortName(), "");
    EXPECT_EQ(frame->GetRefCount(), 1);
    frame->Release();
    EXPECT_EQ(deaths, 1);
}

TEST_F(SceneTest, ClearingTheSceneReleasesFrameTrees)
{
    // The engine destroys every node at once; frames that die in response
    // must not destroy further nodes behind its back.
    int deaths = 0;
    Ogre::MeshPtr mesh = tvtest::MakeBoxMesh("clear.mesh", {-1, -1, -1}, {1, 1, 1});
    C_Frame* root = new C_CountedPoint("root", &deaths);
    root->GetNode()->attachObject(sceneManager()->createEntity(mesh));
    for (int i = 0; i < 20; ++i) {
        std::string name = "root.child" + std::to_string(i);
        C_Frame* child = new C_CountedPoint(name.c_str(), &deaths);
        child->GetNode()->attachObject(sceneManager()->createEntity(mesh));
        child->SetParentNode(root);
        // After this release the root's child list holds each child's only reference. The 21
        // deaths show that root and all 20 children die once during clearScene.
        root->AddChild(child);
        child->Release();
    }
    sceneManager()->clearScene();
    EXPECT_EQ(deaths, 21);
}
