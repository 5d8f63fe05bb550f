#pragma once
// Models built in code for the deformable-object tests: a C_Model whose frames
// hang in the node tree as a loaded model's would (and all in the model's
// frame tree, where the property table finds them), with the model's property
// table written as "<model>.xml2" into the working folder, which the table
// loader reads when no resource group holds it.

#include "core/Application.h"
#include "core/ModelProps.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "support/HeadlessEngine.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

namespace tvtest {

// The scene graph has no joint frame class of its own yet: kind 9 is all the
// builders look at.
class C_TestJointFrame : public C_Frame {
public:
    explicit C_TestJointFrame(const char* name) : C_Frame(name) {}
    int GetType() const override { return FRAME_JOINT; }
    C_Frame* Create(const char* name) override { return new C_TestJointFrame(name); }
};

inline S_Matrix34 Translation(float x, float y, float z)
{
    S_Matrix34 m;
    m.m[3] = x;
    m.m[7] = y;
    m.m[11] = z;
    return m;
}

// Builds one model: Add frames, then Publish the table before reading tokens.
class TestModel {
public:
    explicit TestModel(const std::string& name) : m_name(name)
    {
        model = new C_Model();
        model->GetOSMData()->fileName = name;
    }
    ~TestModel()
    {
        if (model)
            model->Release();
    }
    TestModel(const TestModel&) = delete;
    TestModel& operator=(const TestModel&) = delete;

    // A frame of the given kind named name under parent's node (the model
    // when null), placed at local, carrying the property string props.
    C_Frame* Add(int kind, const char* name, C_Frame* parent, const S_Matrix34& local, const std::string& props = "")
    {
        C_Frame* frame = nullptr;
        switch (kind) {
        case FRAME_VISUAL: frame = new C_Visual(name); break;
        case FRAME_DUMMY: frame = new C_Dummy(name); break;
        case FRAME_JOINT: frame = new C_TestJointFrame(name); break;
        default: frame = new C_Point(name); break;
        }
        frame->SetName(name);
        frame->SetParentNode(parent ? parent : model);
        frame->SetMatrix(local);
        model->AddChild(frame);
        frame->Release(); // the model's frame tree holds it
        if (!props.empty())
            m_rows += "<frame name=\"" + std::string(name) + "\" props=\"" + props + "\"/>\n";
        return frame;
    }
    C_Frame* Add(int kind, const char* name, C_Frame* parent = nullptr, const std::string& props = "")
    {
        return Add(kind, name, parent, S_Matrix34(), props);
    }

    // The visual's own box (as if measured from its entities).
    static void SetVisualBox(C_Frame* visual, const S_Vector3& minimum, const S_Vector3& maximum)
    {
        visual->Box().minimum = minimum;
        visual->Box().maximum = maximum;
        visual->AddFlags(FRAME_BOX_CACHED);
    }
    static void SetDummyBox(C_Frame* dummy, const S_Vector3& minimum, const S_Vector3& maximum)
    {
        auto& box = static_cast<C_Dummy*>(dummy)->HelperBox();
        box.minimum = minimum;
        box.maximum = maximum;
    }

    void Publish()
    {
        WriteWholeFile(m_name + ".xml2", "<table>\n" + m_rows + "</table>\n");
    }

    C_Model* model = nullptr;

private:
    std::string m_name;
    std::string m_rows;
};

// A headless engine working in a temporary folder, the model-property cache
// started and cleared after each test.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        m_oldFolder = here;
        ASSERT_EQ(chdir(tmp.path().c_str()), 0);
        g_ModelPropsStarted = 1;
    }
    void TearDown() override
    {
        ModelProps::Clear();
        if (!m_oldFolder.empty())
            (void)chdir(m_oldFolder.c_str());
    }

    TempFolder tmp;
    std::unique_ptr<HeadlessEngine> engine = std::make_unique<HeadlessEngine>(tmp / "log.txt");

private:
    std::string m_oldFolder;
};

} // namespace tvtest
