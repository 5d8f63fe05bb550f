// A deformable object's saved state read back from arbitrary bytes. A fixed
// model (a body with a bumper, a door on a joint with a handle, a bonnet group
// with two damaged looks, a baked visual) is built for every input. With the
// first byte even, the rest is the blob as it is; with it odd, the rest is
// mixed (XOR) into a blob saved from a damaged object of the same model past
// its "KLF" mark, so the keys match and the values are arbitrary. The object
// then loads it, is saved again, restored to its intact state and destroyed.
#include "core/Application.h"
#include "core/ModelProps.h"
#include "fuzz/DeformFuzzObject.h"
#include "physics/World.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "vehicles/DeformObject.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using fuzzing::C_FuzzObject;
using fuzzing::C_JointFrame;

struct FrameRow {
    const char* name;
    int kind;
    int parent; // index into the rows; -1: the model
    const char* props;
};

const FrameRow kRows[] = {
    {"body", FRAME_VISUAL, -1, "WEIGHT:100"},
    {"bumper", FRAME_VISUAL, 0, "WEIGHT:10;HP:50"},
    {"door_hinge", FRAME_DUMMY, 0, "JNTINT;ANGFREE:Z;ANGLIMIT:Z 45"},
    {"door", FRAME_VISUAL, 2, "WEIGHT:5"},
    {"handle", FRAME_VISUAL, 3, "WEIGHT:1"},
    {"bonnet_group", FRAME_DUMMY, -1, "OWNER"},
    {"bonnet", FRAME_VISUAL, 5, "WEIGHT:8;ID:bonnet"},
    {"deform", FRAME_DUMMY, -1, "DEFORM OBJ"},
    {"bonnet_bent", FRAME_VISUAL, 7, "ID:bonnet"},
    {"bonnet_wreck", FRAME_VISUAL, 8, ""},
    {"body_baked", FRAME_VISUAL, -1, "ENTBAEKED;NOPART"},
};
constexpr size_t kFrames = sizeof kRows / sizeof kRows[0];

C_Model* BuildModel()
{
    auto* model = new C_Model();
    model->GetOSMData()->fileName = "statecar";
    model->SetName("statecar");
    C_Frame* frames[kFrames];
    for (size_t i = 0; i < kFrames; ++i) {
        const FrameRow& row = kRows[i];
        C_Frame* frame = row.kind == FRAME_VISUAL  ? static_cast<C_Frame*>(new C_Visual(row.name))
                         : row.kind == FRAME_JOINT ? static_cast<C_Frame*>(new C_JointFrame(row.name))
                                                   : static_cast<C_Frame*>(new C_Dummy(row.name));
        frame->SetName(row.name);
        frame->SetParentNode(row.parent < 0 ? model : frames[row.parent]);
        frame->SetPosition({0.3f * float(i), 0.2f * float(i), 0.1f});
        model->AddChild(frame);
        frame->Release();
        frames[i] = frame;
    }
    return model;
}

struct Engine {
    Engine()
    {
        auto* log = new Ogre::LogManager();
        log->createLog("deform_state_fuzz_log.txt", true, false, true);
        new Ogre::Root("", "", "");
        new Ogre::DefaultHardwareBufferManager();
        Ogre::Root::getSingleton().createSceneManager();
        // The model's property table is read from the working folder.
        const auto folder =
            std::filesystem::temp_directory_path() / ("deform_state_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::string table = "<table>";
        for (const FrameRow& row : kRows)
            if (*row.props)
                table += "<frame name=\"" + std::string(row.name) + "\" props=\"" + row.props + "\"/>";
        table += "</table>";
        if (FILE* f = std::fopen((folder / "statecar.xml2").c_str(), "wb")) {
            std::fwrite(table.data(), 1, table.size(), f);
            std::fclose(f);
        }
        tableFolder = folder.string();
        g_ModelPropsStarted = 1;
        sys::physics::S_WorldSettings settings;
        sys::physics::C_World::Create(settings);

        // The base blob: a damaged object of the same model.
        InTableFolder here(tableFolder);
        C_Model* model = BuildModel();
        {
            C_FuzzObject object;
            if (object.CreateParts(model)) {
                object.UpdateOwners(false);
                for (size_t i = 0; i < object.Parts().size(); ++i) {
                    S_Part* part = object.RealPart(static_cast<int>(i));
                    if (!part)
                        continue;
                    part->energy *= 0.5f;
                    part->dropRecords.resize(2);
                    part->internalImpulses.resize(2);
                    if (part->visuals.size() > 2)
                        object.SwitchPartVisual(static_cast<int>(i), 2);
                }
                if (object.Parts().size() > 3)
                    object.ReassignPartTree(3, false, true, true);
                size_t size = 0;
                object.SaveState(nullptr, size);
                base.resize(size);
                object.SaveState(base.data(), size);
            }
        }
        model->Release();
    }

    // libFuzzer keeps its own working folder; the table is read from ours.
    struct InTableFolder {
        explicit InTableFolder(const std::string& folder) : old(std::filesystem::current_path())
        {
            std::filesystem::current_path(folder);
        }
        ~InTableFolder() { std::filesystem::current_path(old); }
        std::filesystem::path old;
    };

    std::string tableFolder;
    std::vector<uint8_t> base;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Engine engine;
    if (size == 0)
        return 0;
    std::vector<uint8_t> blob;
    if ((data[0] & 1) == 0) {
        blob.assign(data + 1, data + size);
    } else {
        blob = engine.base;
        for (size_t i = 1; i < size && blob.size() > 4; ++i)
            blob[4 + (i - 1) % (blob.size() - 4)] ^= data[i];
    }

    Engine::InTableFolder here(engine.tableFolder);
    C_Model* model = BuildModel();
    {
        C_FuzzObject object;
        if (object.CreateParts(model)) {
            object.UpdateOwners(false);
            // Every part gets records for the blob's keys to land in.
            for (S_Part* part : object.Parts())
                if (part) {
                    part->dropRecords.resize(2);
                    part->internalImpulses.resize(2);
                }
            object.LoadState(blob.empty() ? nullptr : blob.data(), blob.size());
            size_t needed = 0;
            object.SaveState(nullptr, needed);
            std::vector<uint8_t> again(needed);
            object.SaveState(again.data(), needed);
            object.UpdateOwners(false);
            object.RecomputeOwnerMasses();
        }
    }
    model->Release();
    return 0;
}
