// The deformable-object builder on arbitrary property strings: the input is
// split at newlines into the property strings of a fixed model tree (a body
// with dummy, joint and visual children, a second top part, a deformation
// frame with stage visuals), written as the model's property table, and the
// object is built, restored, has parts dropped and shown, and is destroyed.
// The axis reader also runs on each line directly.
#include "core/Application.h"
#include "core/ModelProps.h"
#include "fuzz/DeformFuzzObject.h"
#include "physics/World.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "vehicles/DeformObject.h"
#include "vehicles/PropTokens.h"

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

struct Engine {
    Engine()
    {
        auto* log = new Ogre::LogManager();
        log->createLog("deform_fuzz_log.txt", true, false, true);
        new Ogre::Root("", "", "");
        new Ogre::DefaultHardwareBufferManager();
        Ogre::Root::getSingleton().createSceneManager();
        folder = std::filesystem::temp_directory_path() / ("deform_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        g_ModelPropsStarted = 1;
        sys::physics::S_WorldSettings settings;
        sys::physics::C_World::Create(settings);
    }
    std::filesystem::path folder;
};

std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control bytes would make the table unreadable as XML.
            out += (static_cast<unsigned char>(c) < 32) ? ' ' : c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Engine engine;
    static const char* const kNames[] = {"body", "cbox", "hinge", "door", "jnt", "arm", "group", "loose",
                                         "deform", "stage1", "stage2", "tow"};
    constexpr size_t kFrames = sizeof kNames / sizeof kNames[0];

    std::vector<std::string> lines(kFrames);
    size_t line = 0;
    for (size_t i = 0; i < size && line < kFrames; ++i) {
        if (data[i] == '\n')
            ++line;
        else
            lines[line] += static_cast<char>(data[i]);
    }
    for (const std::string& text : lines) {
        bool x, y, z;
        float values[4];
        ParsePropAxesValues(text.c_str(), &x, &y, &z, values, 4);
    }

    ModelProps::Clear();
    g_ModelPropsStarted = 1;
    std::string table = "<table>";
    for (size_t i = 0; i < kFrames; ++i)
        table += "<frame name=\"" + std::string(kNames[i]) + "\" props=\"" + XmlEscape(lines[i]) + "\"/>";
    table += "</table>";
    if (FILE* f = std::fopen((engine.folder / "fuzzmodel.xml2").c_str(), "wb")) {
        std::fwrite(table.data(), 1, table.size(), f);
        std::fclose(f);
    }
    // The table reader looks in the working folder: load it into the cache
    // from there, and give libFuzzer its own folder back at once.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(engine.folder);
    ModelProps::GetTable("fuzzmodel");
    std::filesystem::current_path(here);

    auto* model = new C_Model();
    model->GetOSMData()->fileName = "fuzzmodel";
    C_Frame* frames[kFrames];
    const int kinds[kFrames] = {FRAME_VISUAL, FRAME_DUMMY, FRAME_DUMMY, FRAME_VISUAL, FRAME_JOINT, FRAME_VISUAL,
                                FRAME_DUMMY,  FRAME_VISUAL, FRAME_DUMMY, FRAME_VISUAL, FRAME_VISUAL, FRAME_DUMMY};
    const int parents[kFrames] = {-1, 0, 0, 2, 3, 4, -1, 6, -1, 8, 9, 0};
    for (size_t i = 0; i < kFrames; ++i) {
        C_Frame* frame = nullptr;
        if (kinds[i] == FRAME_VISUAL)
            frame = new C_Visual(kNames[i]);
        else if (kinds[i] == FRAME_JOINT)
            frame = new C_JointFrame(kNames[i]);
        else
            frame = new C_Dummy(kNames[i]);
        frame->SetName(kNames[i]);
        frame->SetParentNode(parents[i] < 0 ? model : frames[parents[i]]);
        frame->SetPosition({float(i), 0.5f * float(i), 0.0f});
        model->AddChild(frame);
        frame->Release();
        frames[i] = frame;
    }

    {
        C_FuzzObject object;
        if (object.CreateParts(model)) {
            object.UpdateOwners(false);
            for (int i = static_cast<int>(object.Parts().size()) - 1; i >= 0; --i)
                object.ReassignPartTree(i, false, true, true);
            object.UpdateOwners(false);
            object.UpdateOwners(true);
            object.RecomputeOwnerMasses();
        }
    }
    model->Release();
    return 0;
}
