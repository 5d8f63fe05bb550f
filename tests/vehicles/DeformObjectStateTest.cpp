// A damaged deformable object saved into a KLF blob and put back into a
// freshly built object of the same model.
#include "vehicles/DeformObjectState.h"

#include "core/HashedName.h"
#include "core/KlfStore.h"
#include "vehicles/DeformObject.h"
#include "vehicles/TestDeformObject.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using tvtest::C_TestDeformObject;
using tvtest::DeformTest;
using tvtest::TestModel;
using tvtest::Translation;

// Ogre log listener that collects every message sent to the default log while it exists, one
// message per line. The refusal and placement tests search its text for what a load reported.
class LogCapture : public Ogre::LogListener {
public:
    // Registers with the default log on construction and unregisters in the destructor. A capture
    // declared inside a loop body therefore hears only the load made in that iteration.
    LogCapture() { Ogre::LogManager::getSingleton().getDefaultLog()->addListener(this); }
    ~LogCapture() override { Ogre::LogManager::getSingleton().getDefaultLog()->removeListener(this); }
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&, bool&) override
    {
        text += message + "\n";
    }
    std::string text;
};

// Writes the name's hash in upper-case hex with no leading zeros, which is the prefix the state
// keys put before "_<value name>". Sixteen bytes hold the eight hex digits of a 32-bit value plus
// the terminator.
std::string Hex(const char* name)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", HashName(name));
    return text;
}

// A body with a bumper, a door on an internal joint carrying a handle, and a
// bonnet under an "OWNER" group with two damaged looks. Every copy has the
// model's name and the same frame names, as the same car loaded twice, so
// their keys are the same too.
struct StateModel {
    // Copies differ only in their table. The model name and the frame names are built from the
    // prefix plus fixed bases, so two copies with the same prefix hash alike and share state keys.
    // A different prefix gives a model whose keys match nothing in the unprefixed one.
    explicit StateModel(const char* table, const char* prefix = "") : m(table)
    {
        m.model->SetName((std::string(prefix) + "state_car").c_str());
        // Returns the c_str of the string just stored in names, so each frame is added under a
        // string owned by this struct rather than a temporary.
        auto n = [&](const char* base) {
            names.push_back(std::string(prefix) + base);
            return names.back().c_str();
        };
        // Reserves sixteen slots, more than the ten names pushed below, so no reallocation moves a
        // string whose c_str was already handed to m.Add.
        names.reserve(16);
        body = m.Add(FRAME_VISUAL, n("body"), nullptr, Translation(0, 0, 1), "WEIGHT:100");
        TestModel::SetVisualBox(body, {-1, -2, -0.5f}, {1, 2, 0.5f});
        bumper = m.Add(FRAME_VISUAL, n("bumper"), body, Translation(0, 2, 0), "WEIGHT:10;HP:50");
        TestModel::SetVisualBox(bumper, {-1, -0.1f, -0.1f}, {1, 0.1f, 0.1f});
        hinge = m.Add(FRAME_DUMMY, n("door_hinge"), body, Translation(1, 0.5f, 0), "JNTINT;ANGFREE:Z;ANGLIMIT:Z 45");
        door = m.Add(FRAME_VISUAL, n("door"), hinge, Translation(0, -0.5f, 0), "WEIGHT:5");
        TestModel::SetVisualBox(door, {-0.05f, -0.5f, -0.4f}, {0.05f, 0.5f, 0.4f});
        handle = m.Add(FRAME_VISUAL, n("handle"), door, Translation(0.1f, 0, 0), "WEIGHT:1");
        group = m.Add(FRAME_DUMMY, n("bonnet_group"), nullptr, Translation(0, 1.5f, 1.5f), "OWNER");
        bonnet = m.Add(FRAME_VISUAL, n("bonnet"), group, "WEIGHT:8;ID:bonnet");
        TestModel::SetVisualBox(bonnet, {-1, -0.5f, -0.05f}, {1, 0.5f, 0.05f});
        // Children of the deform group that carry "ID:bonnet" end up as extra looks of the bonnet
        // part. The switch test finds three visuals on that part, with the wreck at index 2.
        deform = m.Add(FRAME_DUMMY, n("deform"), nullptr, "DEFORM OBJ");
        bent = m.Add(FRAME_VISUAL, n("bonnet_bent"), deform, "ID:bonnet");
        wreck = m.Add(FRAME_VISUAL, n("bonnet_wreck"), bent);
        m.Publish();
    }
    TestModel m;
    std::vector<std::string> names;
    C_Frame *body, *bumper, *hinge, *door, *handle, *group, *bonnet, *deform, *bent, *wreck;
};

// Records that no token makes yet: given to the body of every object alike.
void AddRecords(C_TestDeformObject& object, size_t impulses, size_t drops)
{
    // Sizes both record lists on the body so that the indices Damage writes (impulse 0, drop 1)
    // exist. It also gives the saving and the loading object the same number of slots.
    S_Part* body = object.Part(object.PartNamed("body"));
    body->internalImpulses.resize(impulses);
    body->dropRecords.resize(drops);
}

// Ogre computes world matrices lazily. Updating the model node with its children, as if its parent
// had changed, makes GetWorldMatrix reflect placements set since the last update.
void UpdateNodes(C_Frame* model) { model->GetNode()->_update(true, true); }

// Per-part values compared between two objects. It keeps one hidden flag per visual, in the part's
// visual order, so a switched look shows up as a different vector.
struct PartSnapshot {
    uint32_t flags;
    float energy, lastEnergy, hpValue;
    int actualVisual;
    std::vector<bool> hidden;
};

// Looks the part up by name, so the same call reads matching parts of two objects built from
// different tables.
PartSnapshot Snap(const C_TestDeformObject& object, const char* name)
{
    const S_Part* p = object.Part(object.PartNamed(name));
    PartSnapshot s{p->flags, p->energy, p->lastEnergy, p->hpValue, p->actualVisual, {}};
    for (C_Frame* v : p->visuals)
        s.hidden.push_back(v->IsHidden());
    return s;
}

class DeformState : public DeformTest {
protected:
    // Damages object: the bumper bent, the bonnet on its wrecked look and
    // moved, the door (and the handle with it) off, the model moved.
    void Damage(StateModel& car)
    {
        // The bumper's hpValue of 12.5 is its energy 0.25 times the bumper's HP:50. The first test
        // expects the load to rebuild that same product.
        S_Part* bumper = object->Part(object->PartNamed("bumper"));
        bumper->energy = 0.25f;
        bumper->lastEnergy = 0.5f;
        bumper->hpValue = 12.5f;
        const int bonnet = object->PartNamed("bonnet");
        // Shows the wreck look at index 2. ASSERT is used because the saved state would not
        // contain a switched look if this failed.
        ASSERT_TRUE(object->SwitchPartVisual(bonnet, 2));
        object->Part(bonnet)->energy = 0.1f;
        // The timer set on the bonnet's owner is saved per owner and compared after the load.
        S_PartOwner* bonnetOwner = object->Owner(object->Part(bonnet)->owner);
        bonnetOwner->timer = 2.5f;
        // Dropping the door takes its child handle with it. After the load the first test expects
        // both frames hidden, the joint switched off and the door's owner inactive.
        object->ReassignPartTree(object->PartNamed("door"), false, true, true);
        S_Part* body = object->Part(object->PartNamed("body"));
        // Distinct flag values on impulse 0 and drop 1 let the load show that records are matched
        // by index.
        body->internalImpulses[0].flags = 0x6;
        body->dropRecords[1].flags = 0x3;
        // The joint's stage index is saved with the body's joint data and is expected back as 1.
        object->Joints()[0]->stageIndex = 1;
        object->RecomputeOwnerMasses(); // as the damage code does after a drop

        // Moves the model, then lifts the bonnet owner 0.75 along z; m[11] is the z translation.
        // Each step is followed by a node update, so the owner's saved world matrix includes both
        // moves.
        car.m.model->SetWorldMatrix(Translation(5, -2, 0));
        UpdateNodes(car.m.model);
        S_Matrix34 lifted = bonnetOwner->frame->GetWorldMatrix();
        lifted.m[11] += 0.75f;
        bonnetOwner->frame->SetWorldMatrix(lifted);
        UpdateNodes(car.m.model);
    }

    // Uses a two-call protocol. With a null buffer, SaveState reports the needed size through size
    // and also returns it; the second call writes into a buffer of exactly that size and must
    // return the same count. gtest allows fatal ASSERTs only in functions returning void, which is
    // why these checks are EXPECTs.
    std::vector<uint8_t> Save(C_DeformObject& from)
    {
        size_t size = 0;
        const int needed = from.SaveState(nullptr, size);
        EXPECT_GT(needed, 0);
        EXPECT_EQ(size_t(needed), size);
        std::vector<uint8_t> blob(size);
        EXPECT_EQ(from.SaveState(blob.data(), size), needed);
        return blob;
    }
};

TEST_F(DeformState, DamagedObjectComesBackInAFreshOne)
{
    // Builds the source object: two impulses and three drops on the body, damaged, then saved.
    StateModel car("state_a");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    AddRecords(*object, 2, 3);
    Damage(car);
    const std::vector<uint8_t> blob = Save(*object);

    // The second model comes from another table but uses the same names, so its keys match the
    // blob.
    StateModel again("state_b");
    auto fresh = std::make_unique<C_TestDeformObject>();
    ASSERT_TRUE(fresh->CreateParts(again.m.model));
    AddRecords(*fresh, 2, 3);
    // Both objects need the same part count before their parts can be compared by name.
    ASSERT_EQ(fresh->Parts().size(), object->Parts().size());
    // Empties the calls log so the counts below reflect only what LoadState did.
    fresh->calls.clear();
    // A complete load returns the size of the whole blob.
    EXPECT_EQ(fresh->LoadState(blob.data(), blob.size()), int(blob.size()));
    UpdateNodes(again.m.model);

    // For each named part, the flags, both energies, the shown look and the visibility of every
    // visual must match the source object.
    for (const char* name : {"body", "bumper", "door", "handle", "bonnet"}) {
        SCOPED_TRACE(name);
        const PartSnapshot want = Snap(*object, name);
        const PartSnapshot got = Snap(*fresh, name);
        EXPECT_EQ(got.flags, want.flags);
        EXPECT_FLOAT_EQ(got.energy, want.energy);
        EXPECT_FLOAT_EQ(got.lastEnergy, want.lastEnergy);
        EXPECT_EQ(got.actualVisual, want.actualVisual);
        EXPECT_EQ(got.hidden, want.hidden) << "the same looks are shown";
    }
    // The energy-deform value follows the energy and the part's own range.
    EXPECT_FLOAT_EQ(fresh->Part(fresh->PartNamed("bumper"))->hpValue, 0.25f * 50.0f);
    // Checks the fresh model's frames directly: the dropped door and its handle are hidden, and
    // the bonnet shows its wreck instead of its intact look.
    EXPECT_TRUE(again.door->IsHidden());
    EXPECT_TRUE(again.handle->IsHidden()) << "dropped with the door, it stays hidden";
    EXPECT_FALSE(again.wreck->IsHidden());
    EXPECT_TRUE(again.bonnet->IsHidden());
    EXPECT_EQ(again.wreck->GetParent(), again.bonnet->GetParent()) << "the loaded look hangs where the intact one was";

    // Records and joints.
    S_Part* body = fresh->Part(fresh->PartNamed("body"));
    // Body records come back by index: impulse 0 with 0x6 and drop 1 with 0x3.
    EXPECT_EQ(body->internalImpulses[0].flags, 0x6u);
    EXPECT_EQ(body->dropRecords[1].flags, 0x3u);
    // The model has a single joint, from body to door. After the load it is off and at stage 1,
    // and SetJointActive was called at least once to switch it off.
    ASSERT_EQ(fresh->Joints().size(), 1u);
    EXPECT_EQ(fresh->Joints()[0]->flags, object->Joints()[0]->flags);
    EXPECT_FALSE(fresh->Joints()[0]->flags & JOINT_ACTIVE);
    EXPECT_EQ(fresh->Joints()[0]->stageIndex, 1);
    EXPECT_GE(fresh->Count("SetJointActive 0 off"), 1);

    // Owners: flags, timers and placements.
    ASSERT_EQ(fresh->Owners().size(), object->Owners().size());
    // Compares each owner's flags, timer and all twelve world-matrix entries within 1e-4. The
    // fresh owners therefore sit where the damaged ones were, with the model move and the 0.75
    // lift included.
    for (size_t i = 0; i < fresh->Owners().size(); ++i) {
        SCOPED_TRACE(i);
        const S_PartOwner* want = object->Owners()[i];
        const S_PartOwner* got = fresh->Owners()[i];
        EXPECT_EQ(got->flags, want->flags);
        EXPECT_FLOAT_EQ(got->timer, want->timer);
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(got->frame->GetWorldMatrix().m[k], want->frame->GetWorldMatrix().m[k], 1e-4f) << k;
    }
    // The door's owner comes back inactive, with at least one SetOwnerActive call switching it
    // off.
    const int doorOwner = fresh->Part(fresh->PartNamed("door"))->owner;
    EXPECT_FALSE(fresh->Owner(doorOwner)->flags & OWNER_ACTIVE);
    EXPECT_GE(fresh->Count("SetOwnerActive " + std::to_string(doorOwner) + " off"), 1);
    EXPECT_FLOAT_EQ(fresh->TotalMass(), object->TotalMass());
    // The full model weighs 100 + 10 + 5 + 1 + 8 = 124; without the door (5) and the handle (1)
    // that leaves 118.
    EXPECT_FLOAT_EQ(fresh->TotalMass(), 118.0f) << "the door and its handle count no more";
    // There are exactly as many RefreshOwner calls as there are owners.
    EXPECT_EQ(fresh->Count("RefreshOwner"), int(fresh->Owners().size()));
    // Destroys the loaded object while its model is still alive.
    fresh.reset();
}

TEST_F(DeformState, KeysAreTheFirstVisualsHashThenTheName)
{
    StateModel car("state_keys");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    AddRecords(*object, 2, 3);
    const int index = object->PartNamed("body");
    S_Part* body = object->Part(index);
    S_KlfStore store;
    // Fills the store with the body part's values only, with no owner data.
    object->SavePartState(index, body, store);

    // The values in the order they are written, under "<hash>_<name>".
    const std::string p = Hex("body");
    // With two impulses and three drops, the record keys run from the highest index down: impulse
    // 1 before 0, and drop 2 to 0. The body's one joint adds its flags and set entries last.
    const std::vector<std::string> order = {"DP_FLAGS",           "DP_ENERGY",          "DP_ENERGY_LAST",
                                            "DP_ACTUAL_VISUAL",   "INTERNAL_IMPULSE_1", "INTERNAL_IMPULSE_0",
                                            "DROP_PART_2",        "DROP_PART_1",        "DROP_PART_0",
                                            "JOINT_FLAGS_0",      "JOINT_SET_0"};
    // The store must hold exactly eleven values, so an extra or missing key fails here before the
    // order is checked.
    ASSERT_EQ(store.values.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(store.values[i].key, HashName((p + "_" + order[i]).c_str())) << order[i];
    // Without m_keepRelative and CacheRelativeMatrices the part holds no relative centre or
    // matrix, so nothing is written to vectors or matrices.
    EXPECT_TRUE(store.vectors.empty()) << "no centre relative to the owner";
    EXPECT_TRUE(store.matrices.empty()) << "no matrix relative to the owner";

    // Owners: the model frame's, then each owner frame's hash.
    S_KlfStore owners;
    object->SaveOwnerState(owners);
    // Each owner writes one matrix and two values (flags, then timer), in owner order, keyed by
    // that owner frame's name hash.
    ASSERT_EQ(owners.matrices.size(), object->Owners().size());
    ASSERT_EQ(owners.values.size(), 2 * object->Owners().size());
    for (size_t i = 0; i < object->Owners().size(); ++i) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%X", object->Owners()[i]->frame->GetName().hash);
        EXPECT_EQ(owners.matrices[i].key, HashName((std::string(prefix) + "_OWNER_MATRIX").c_str()));
        EXPECT_EQ(owners.values[2 * i].key, HashName((std::string(prefix) + "_OWNER_FLAGS").c_str()));
        EXPECT_EQ(owners.values[2 * i + 1].key, HashName((std::string(prefix) + "_OWNER_TTIMER").c_str()));
    }
}

TEST_F(DeformState, RelativeCentreAndMatrixOnlyWhenThePartHasThem)
{
    StateModel car("state_rel");
    // Set before CreateParts. CacheRelativeMatrices then gives the part an owner-relative matrix
    // and centre, which the save writes as one vector and one matrix.
    object->m_keepRelative = true;
    ASSERT_TRUE(object->CreateParts(car.m.model));
    object->CacheRelativeMatrices();
    const int bumper = object->PartNamed("bumper");
    S_Part* part = object->Part(bumper);
    ASSERT_TRUE(part->ownerMatrix && part->ownerCentre);
    S_KlfStore store;
    object->SavePartState(bumper, part, store);
    ASSERT_EQ(store.vectors.size(), 1u);
    ASSERT_EQ(store.matrices.size(), 1u);
    EXPECT_EQ(store.vectors[0].key, HashName((Hex("bumper") + "_DP_COM_REL").c_str()));
    EXPECT_EQ(store.matrices[0].key, HashName((Hex("bumper") + "_DP_MATRIX_REL").c_str()));

    // Loaded into a part that has them, they replace them...
    store.matrices[0].matrix.m[3] = 7.0f;
    store.vectors[0].x = -3.0f;
    object->LoadPartState(bumper, part, store);
    EXPECT_FLOAT_EQ(part->ownerMatrix->m[3], 7.0f);
    EXPECT_FLOAT_EQ(part->ownerCentre->x, -3.0f);
    // ...into one without, they make none.
    part->ownerMatrix.reset();
    part->ownerCentre.reset();
    object->LoadPartState(bumper, part, store);
    EXPECT_EQ(part->ownerMatrix, nullptr);
    EXPECT_EQ(part->ownerCentre, nullptr);
}

TEST_F(DeformState, FewerRecordsInTheBlobLeaveTheRest)
{
    StateModel car("state_few");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    // The source has one record of each kind. The fresh body gets three of each, all marked 0x40,
    // so slots the load leaves alone are easy to spot.
    AddRecords(*object, 1, 1);
    S_Part* body = object->Part(object->PartNamed("body"));
    body->internalImpulses[0].flags = 0x2;
    body->dropRecords[0].flags = 0x5;
    const std::vector<uint8_t> blob = Save(*object);

    StateModel again("state_few_b");
    auto fresh = std::make_unique<C_TestDeformObject>();
    ASSERT_TRUE(fresh->CreateParts(again.m.model));
    AddRecords(*fresh, 3, 3);
    S_Part* target = fresh->Part(fresh->PartNamed("body"));
    for (auto& r : target->internalImpulses)
        r.flags = 0x40;
    for (auto& r : target->dropRecords)
        r.flags = 0x40;
    // Only slot 0 of each list is in the blob and gets written; the other slots keep 0x40.
    EXPECT_GT(fresh->LoadState(blob.data(), blob.size()), 0);
    EXPECT_EQ(target->internalImpulses[0].flags, 0x2u);
    EXPECT_EQ(target->internalImpulses[1].flags, 0x40u);
    EXPECT_EQ(target->internalImpulses[2].flags, 0x40u);
    EXPECT_EQ(target->dropRecords[0].flags, 0x5u);
    EXPECT_EQ(target->dropRecords[2].flags, 0x40u);
    fresh.reset();
}

TEST_F(DeformState, SizeFirstThenTheBlob)
{
    StateModel car("state_size");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    size_t size = 0;
    // The sizing call returns the needed byte count and also stores it in size.
    const int needed = object->SaveState(nullptr, size);
    EXPECT_EQ(size_t(needed), size);
    EXPECT_GT(size, kKlfHeaderSize);
    std::vector<uint8_t> blob(size);
    // With a buffer one byte short, SaveState writes nothing and returns 0.
    size_t smaller = size - 1;
    EXPECT_EQ(object->SaveState(blob.data(), smaller), 0);
    EXPECT_EQ(object->SaveState(blob.data(), size), needed);
    // The written blob starts with the three-byte mark "KLF"; the refusal test corrupts its second
    // byte.
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 3), "KLF");

    // With m_copy set, both save and load return 0, and the size argument keeps its value of
    // 12345.
    object->m_copy = true;
    size_t any = 12345;
    EXPECT_EQ(object->SaveState(nullptr, any), 0) << "a copy saves nothing";
    EXPECT_EQ(any, 12345u);
    EXPECT_EQ(object->LoadState(blob.data(), blob.size()), 0) << "nor loads";
    // A real copy holds a reference to its model frame; this one does not.
    object->m_copy = false;
}

// Every refused blob leaves the object as it was and says why.
TEST_F(DeformState, RefusedBlobsChangeNothing)
{
    // The good blob comes from the damaged source, the same as in the first test.
    StateModel car("state_src");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    AddRecords(*object, 2, 3); // the records the damage writes
    Damage(car);
    const std::vector<uint8_t> good = Save(*object);

    StateModel other("state_other", "x_"); // another model: other frame names
    C_TestDeformObject otherObject;
    ASSERT_TRUE(otherObject.CreateParts(other.m.model));
    // Saved from an object whose model and frame names carry the "x_" prefix, so none of its keys
    // match a part or owner of the unprefixed model. Its parts are released right after saving.
    const std::vector<uint8_t> foreign = Save(otherObject);
    otherObject.DestroyParts();

    // Replaces byte 1 of the mark and keeps the size, so only the mark check can refuse it.
    std::vector<uint8_t> badMark = good;
    badMark[1] = 'X';
    // Each case names the refused input and the reason the log must contain, besides the common
    // "Deformable state not loaded".
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    } cases[] = {
        {"cut by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1), "was refused"},
        {"cut inside its header", std::vector<uint8_t>(good.begin(), good.begin() + 10), "was refused"},
        {"empty", {}, "was refused"},
        {"without its mark", badMark, "was refused"},
        {"from another model", foreign, "holds none of this object's parts or owners"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own fresh model, with a table named after the case's index in the
        // array.
        StateModel again(("state_fresh_" + std::to_string(&c - cases)).c_str());
        auto fresh = std::make_unique<C_TestDeformObject>();
        ASSERT_TRUE(fresh->CreateParts(again.m.model));
        AddRecords(*fresh, 1, 1);
        UpdateNodes(again.m.model);
        // Takes snapshots before the load (parts, model world matrix, owner flags, joint flags) so
        // every one can be compared afterwards.
        std::vector<PartSnapshot> before;
        for (const char* name : {"body", "bumper", "door", "handle", "bonnet"})
            before.push_back(Snap(*fresh, name));
        const S_Matrix34 modelWorld = again.m.model->GetWorldMatrix();
        std::vector<uint32_t> ownerFlags;
        for (S_PartOwner* owner : fresh->Owners())
            ownerFlags.push_back(owner->flags);
        const uint32_t jointFlags = fresh->Joints()[0]->flags;
        // Clearing calls here makes the emptiness check below cover only this load.
        fresh->calls.clear();
        LogCapture log;
        // An empty vector's data() need not be null, so the empty case passes null explicitly,
        // with size zero.
        EXPECT_EQ(fresh->LoadState(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()), 0);
        EXPECT_NE(log.text.find("Deformable state not loaded"), std::string::npos) << log.text;
        EXPECT_NE(log.text.find(c.logged), std::string::npos) << log.text;
        // No switch, drop or refresh call is made at all, so the blob is refused before any part
        // is touched.
        EXPECT_TRUE(fresh->calls.empty()) << "nothing switched, dropped or refreshed";
        size_t k = 0;
        for (const char* name : {"body", "bumper", "door", "handle", "bonnet"}) {
            const PartSnapshot now = Snap(*fresh, name);
            EXPECT_EQ(now.flags, before[k].flags) << name;
            EXPECT_EQ(now.energy, before[k].energy) << name;
            EXPECT_EQ(now.actualVisual, before[k].actualVisual) << name;
            EXPECT_EQ(now.hidden, before[k].hidden) << name;
            ++k;
        }
        // Reads the model's world matrix after an update, so any placement the load had set would
        // show up.
        UpdateNodes(again.m.model);
        for (int i = 0; i < 12; ++i)
            EXPECT_FLOAT_EQ(again.m.model->GetWorldMatrix().m[i], modelWorld.m[i]);
        for (size_t i = 0; i < fresh->Owners().size(); ++i)
            EXPECT_EQ(fresh->Owners()[i]->flags, ownerFlags[i]);
        EXPECT_EQ(fresh->Joints()[0]->flags, jointFlags);
        fresh.reset();
    }
}

TEST_F(DeformState, PartsSharingAFirstVisualNameShareTheirKeys)
{
    // Two parts whose first visual is named "twin" hash to the same prefix, so one key reaches
    // both.
    TestModel m("state_twins");
    C_Frame* body = m.Add(FRAME_VISUAL, "body", nullptr, "WEIGHT:10");
    m.Add(FRAME_VISUAL, "twin", body, Translation(1, 0, 0), "WEIGHT:1");
    m.Add(FRAME_VISUAL, "twin", body, Translation(-1, 0, 0), "WEIGHT:1");
    m.Publish();
    ASSERT_TRUE(object->CreateParts(m.model));
    // Finds parts by their first visual's name, skipping empty slots.
    std::vector<S_Part*> twins;
    for (S_Part* p : object->Parts())
        if (p && p->FirstVisual()->GetName() == S_HashedName("twin"))
            twins.push_back(p);
    ASSERT_EQ(twins.size(), 2u);
    S_KlfStore store;
    KlfSetFloat("DP_ENERGY", Hex("twin").c_str(), store, 0.3f);
    // KlfBlobSize gives the exact byte count. KlfWriteBlob takes the size in and returns the bytes
    // written, which must fill the buffer.
    std::vector<uint8_t> blob(KlfBlobSize(store));
    size_t size = blob.size();
    ASSERT_EQ(KlfWriteBlob(size, blob.data(), store), blob.size());
    EXPECT_EQ(object->LoadState(blob.data(), blob.size()), 0) << "energies alone name no part of this object";

    // Adding DP_FLAGS under the same prefix makes the blob name the twins. The load then returns
    // the full size and writes 0.3 into both twins' energy.
    KlfSetInt("DP_FLAGS", Hex("twin").c_str(), store, 0);
    blob.resize(KlfBlobSize(store));
    size = blob.size();
    ASSERT_EQ(KlfWriteBlob(size, blob.data(), store), blob.size());
    EXPECT_EQ(object->LoadState(blob.data(), blob.size()), int(blob.size()));
    EXPECT_FLOAT_EQ(twins[0]->energy, 0.3f);
    EXPECT_FLOAT_EQ(twins[1]->energy, 0.3f);
    // The body has no keys in the blob, so its energy stays at the start value of 1.0.
    EXPECT_FLOAT_EQ(object->Part(object->PartNamed("body"))->energy, 1.0f) << "a missing key leaves the field";
}

TEST_F(DeformState, SwitchPartVisualRefusesTheShownAndMissingVariants)
{
    StateModel car("state_switch");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    const int bonnet = object->PartNamed("bonnet");
    S_Part* part = object->Part(bonnet);
    ASSERT_EQ(part->visuals.size(), 3u);
    // The cases run in order, and each leaves its state for the next. Variant 0 (already shown), 3
    // (past the end) and -1, and parts -1 and 99, are all refused with the intact look kept.
    // Switching to 1 succeeds, repeating it is refused, then 2 succeeds.
    const struct {
        int part, variant;
        bool result;
        int shown;
    } cases[] = {
        {bonnet, 0, false, 0}, {bonnet, 3, false, 0}, {bonnet, -1, false, 0}, {-1, 1, false, 0},
        {99, 1, false, 0},     {bonnet, 1, true, 1},  {bonnet, 1, false, 1},  {bonnet, 2, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.part) + " -> " + std::to_string(c.variant));
        EXPECT_EQ(object->SwitchPartVisual(c.part, c.variant), c.result);
        EXPECT_EQ(part->actualVisual, c.shown);
        // After every call exactly one visual is visible: the one at actualVisual.
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(part->visuals[v]->IsHidden(), v != c.shown) << v;
    }
    // PART_VISUAL_SWITCHED is set once any switch has succeeded.
    EXPECT_TRUE(part->flags & PART_VISUAL_SWITCHED);
    EXPECT_EQ(car.wreck->GetParent(), object->Owner(part->owner)->frame) << "hung where the intact look was";
}

// The baked visual draws the intact owner: a damaged owner comes back showing
// its parts, whatever the saved owner said about its baked visual.
TEST_F(DeformState, DamagedOwnerGivesUpItsBakedLook)
{
    // Builds the model on the heap and returns it, filling the caller's bumper and baked frame
    // pointers. Both copies use the model name "state_baked", so their keys match.
    auto build = [](const char* table, C_Frame*& bumper, C_Frame*& baked) {
        auto m = std::make_unique<TestModel>(table);
        m->model->SetName("state_baked");
        C_Frame* body = m->Add(FRAME_VISUAL, "body", nullptr, "WEIGHT:10");
        bumper = m->Add(FRAME_VISUAL, "bumper", body, "WEIGHT:1");
        baked = m->Add(FRAME_VISUAL, "body_baked", nullptr, "ENTBAEKED;NOPART");
        m->Publish();
        return m;
    };
    C_Frame *bumper, *baked;
    auto source = build("state_baked_a", bumper, baked);
    ASSERT_TRUE(object->CreateParts(source->model));
    // On the intact object, UpdateOwners(false) shows the baked visual for owner 0 and hides the
    // parts it draws, including the bumper.
    object->UpdateOwners(false);
    ASSERT_TRUE(object->Owners()[0]->flags & OWNER_BAKED_SHOWN);
    ASSERT_TRUE(bumper->IsHidden());
    // What the damage code does when the bumper falls off.
    object->Owners()[0]->flags &= ~OWNER_BAKED_SHOWN;
    baked->SetVisible(false);
    object->ReassignPartTree(object->PartNamed("bumper"), false, true, true);
    // The blob holds owner 0 without its baked look and the bumper as dropped.
    const std::vector<uint8_t> blob = Save(*object);

    C_Frame *freshBumper, *freshBaked;
    auto again = build("state_baked_b", freshBumper, freshBaked);
    auto fresh = std::make_unique<C_TestDeformObject>();
    ASSERT_TRUE(fresh->CreateParts(again->model));
    // The fresh object starts with the baked look shown, so the load has to hide it.
    fresh->UpdateOwners(false);
    ASSERT_FALSE(freshBaked->IsHidden());
    // After the load the baked frame is hidden and its flag is clear. The body's own visual shows,
    // and the bumper is hidden and flagged dropped.
    EXPECT_GT(fresh->LoadState(blob.data(), blob.size()), 0);
    EXPECT_TRUE(freshBaked->IsHidden()) << "the intact look would hide the damage";
    EXPECT_FALSE(fresh->Owners()[0]->flags & OWNER_BAKED_SHOWN);
    EXPECT_FALSE(fresh->Parts()[fresh->PartNamed("body")]->FirstVisual()->IsHidden());
    EXPECT_TRUE(freshBumper->IsHidden());
    EXPECT_TRUE(fresh->Part(fresh->PartNamed("bumper"))->flags & PART_DROPPED);
    fresh.reset();
}

// An owner placement has to be a rotation and a position: anything else in a
// blob leaves the owner where it is.
TEST_F(DeformState, OwnerPlacementsThatAreNoPlacementsAreKept)
{
    StateModel car("state_place");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    UpdateNodes(car.m.model);
    ASSERT_GE(object->Owners().size(), 2u);
    // Owner 1 exists by the check above. Its frame's name hash is the prefix of its OWNER_MATRIX
    // key.
    C_Frame* frame = object->Owners()[1]->frame;
    const S_Matrix34 before = frame->GetWorldMatrix();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%X", frame->GetName().hash);

    // Builds the matrices that are no placement: uniform scale 2 on the diagonal, 0.5 in an
    // off-diagonal rotation entry, a z translation of 1e9, and a NaN y translation. The first
    // three must log the rotation-and-position message; the NaN case must not.
    S_Matrix34 scaled;
    scaled.m[0] = scaled.m[5] = scaled.m[10] = 2.0f;
    S_Matrix34 skewed;
    skewed.m[1] = 0.5f;
    S_Matrix34 far = Translation(0, 0, 1.0e9f);
    S_Matrix34 notANumber;
    notANumber.m[7] = std::nanf("");
    const struct {
        const char* what;
        S_Matrix34 matrix;
        bool logged;
    } cases[] = {{"scaled", scaled, true}, {"skewed", skewed, true}, {"far off", far, true},
                 {"not a number", notANumber, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        S_KlfStore store;
        // DP_FLAGS for the body makes the blob name a part of this object, so LoadState succeeds
        // and reaches the owner matrix.
        KlfSetInt("DP_FLAGS", Hex("body").c_str(), store, 0);
        KlfSetMatrix("OWNER_MATRIX", prefix, store, c.matrix);
        std::vector<uint8_t> blob(KlfBlobSize(store));
        size_t size = blob.size();
        ASSERT_EQ(KlfWriteBlob(size, blob.data(), store), blob.size());
        LogCapture log;
        EXPECT_GT(object->LoadState(blob.data(), blob.size()), 0);
        EXPECT_EQ(log.text.find("is not a rotation and a position") != std::string::npos, c.logged) << log.text;
        UpdateNodes(car.m.model);
        // Every entry of the owner frame's world matrix still equals its value before the load.
        for (int k = 0; k < 12; ++k)
            EXPECT_FLOAT_EQ(frame->GetWorldMatrix().m[k], before.m[k]) << k;
    }

    // A true placement is taken, relative to the model frame.
    S_KlfStore store;
    KlfSetInt("DP_FLAGS", Hex("body").c_str(), store, 0);
    // The model frame moves to x = 1, so the placement (0, 4, 2) relative to it puts the owner at
    // world (1, 4, 2).
    KlfSetMatrix("OWNER_MATRIX", prefix, store, Translation(0, 4, 2));
    std::vector<uint8_t> blob(KlfBlobSize(store));
    size_t size = blob.size();
    ASSERT_EQ(KlfWriteBlob(size, blob.data(), store), blob.size());
    car.m.model->SetWorldMatrix(Translation(1, 0, 0));
    UpdateNodes(car.m.model);
    EXPECT_GT(object->LoadState(blob.data(), blob.size()), 0);
    UpdateNodes(car.m.model);
    EXPECT_NEAR(frame->GetWorldMatrix().m[3], 1.0f, 1e-5f);
    EXPECT_NEAR(frame->GetWorldMatrix().m[7], 4.0f, 1e-5f);
    EXPECT_NEAR(frame->GetWorldMatrix().m[11], 2.0f, 1e-5f);
}

TEST_F(DeformState, IntactObjectComesBackIntactAndNothingIsSwitchedOff)
{
    StateModel car("state_intact");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    // Restores the intact state before saving, and the same is done to the fresh object, so both
    // start from the same owner and look state.
    object->UpdateOwners(false);
    const std::vector<uint8_t> blob = Save(*object);

    StateModel again("state_intact_b");
    auto fresh = std::make_unique<C_TestDeformObject>();
    ASSERT_TRUE(fresh->CreateParts(again.m.model));
    fresh->UpdateOwners(false);
    fresh->calls.clear();
    EXPECT_EQ(fresh->LoadState(blob.data(), blob.size()), int(blob.size()));
    // Nothing was off, so the load makes no joint or owner activation calls.
    EXPECT_EQ(fresh->Count("SetJointActive"), 0);
    EXPECT_EQ(fresh->Count("SetOwnerActive"), 0);
    for (const char* name : {"body", "bumper", "door", "handle", "bonnet"}) {
        SCOPED_TRACE(name);
        const PartSnapshot want = Snap(*object, name);
        const PartSnapshot got = Snap(*fresh, name);
        EXPECT_EQ(got.flags, want.flags);
        EXPECT_EQ(got.energy, want.energy);
        EXPECT_EQ(got.actualVisual, 0);
        EXPECT_EQ(got.hidden, want.hidden);
    }
    for (size_t i = 0; i < fresh->Owners().size(); ++i)
        EXPECT_EQ(fresh->Owners()[i]->flags, object->Owners()[i]->flags);
    EXPECT_EQ(fresh->Joints()[0]->flags, object->Joints()[0]->flags);
    // All five parts count: 100 + 10 + 5 + 1 + 8 = 124.
    EXPECT_FLOAT_EQ(fresh->TotalMass(), 124.0f);
    fresh.reset();
}

} // namespace
