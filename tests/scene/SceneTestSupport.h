#pragma once
#include "scene/Frame.h"
#include "support/HeadlessEngine.h"

#include <OgreAxisAlignedBox.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMesh.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreSubMesh.h>

#include <gtest/gtest.h>

#include <string>

namespace tvtest {

// A one-triangle mesh whose bounds are the given engine-axes box, built in code.
inline Ogre::MeshPtr MakeBoxMesh(const std::string& name, const Ogre::Vector3& minimum, const Ogre::Vector3& maximum)
{
    Ogre::MeshManager& meshes = Ogre::MeshManager::getSingleton();
    if (Ogre::MeshPtr existing = meshes.getByName(name, Ogre::RGN_DEFAULT))
        return existing;
    Ogre::MeshPtr mesh = meshes.createManual(name, Ogre::RGN_DEFAULT);
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = false;
    sub->vertexData = new Ogre::VertexData();
    sub->vertexData->vertexCount = 3;
    sub->vertexData->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    Ogre::HardwareVertexBufferSharedPtr buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        3 * sizeof(float), 3, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    const float positions[9] = {minimum.x, minimum.y, minimum.z, maximum.x, maximum.y, maximum.z,
                                minimum.x, maximum.y, maximum.z};
    buffer->writeData(0, sizeof(positions), positions, true);
    sub->vertexData->vertexBufferBinding->setBinding(0, buffer);
    mesh->_setBounds(Ogre::AxisAlignedBox(minimum, maximum), false);
    mesh->load();
    return mesh;
}

// A headless engine for one test; frames use its (first) scene manager.
class SceneTest : public ::testing::Test {
protected:
    SceneTest()
    {
        // Entities need the default material, which a root without render
        // system has not made.
        Ogre::MaterialManager::getSingleton().initialise();
    }
    void TearDown() override { g_FrameServices = S_FrameServices{}; }

    HeadlessEngine engine{"scene_test_log.txt"};
    Ogre::SceneManager* sceneManager() const { return engine.sceneManager(); }
};

} // namespace tvtest
