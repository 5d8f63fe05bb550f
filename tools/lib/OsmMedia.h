#pragma once
// Scene and model media built in code: meshes and skeletons written with the
// engine's own serializers, the skeletal-animation files of the scene loader,
// and the sample scene and model packages. Used by the media generator and by
// the tests' fixtures. Everything here needs an engine root (a root with no
// render system and a default hardware buffer manager is enough).

#include <OgrePrerequisites.h>
#include <OgreVector.h>

namespace Ogre {
class DefaultHardwareBufferManager;
}

#include "tools/lib/PackageWriter.h"

#include <string>
#include <vector>

namespace tooling {

// A box centred on the origin with the given half extents: positions, normals
// and one texture-coordinate set, one sub-mesh with the material. With a
// skeleton name, every vertex is bound to bone 0 of that skeleton. The mesh is
// created (manual) in the group; remove it from the mesh manager to load the
// written file back under the same name.
Ogre::MeshPtr BuildBoxMesh(const std::string& meshName, const std::string& group, const Ogre::Vector3& halfSize,
                           const std::string& material, const std::string& skeletonName = "");

// Writes a mesh or a skeleton with the engine's serializer. False on failure (logged).
bool WriteMeshFile(const Ogre::MeshPtr& mesh, const std::string& path);
bool WriteSkeletonFile(const Ogre::Skeleton* skeleton, const std::string& path);

// Writes the skeletal-animation file the scene loader reads for a skeleton:
// the serializer header "[Scene_Serializer_v1.0]", the 16-bit bone count (the
// skeleton's own unless boneCount >= 0), then a skeleton stream holding only
// the skeleton's animations.
bool WriteOSMAnimationFile(const Ogre::Skeleton* skeleton, const std::string& path, int boneCount = -1);

// The bytes of a mesh file written by the engine's serializer ("" on failure).
std::string MeshFileBytes(const Ogre::MeshPtr& mesh);

// The files of the sample scene "sample" (package "../media/sample.scn"):
// "sample.OSM", its meshes and its material script.
std::vector<PackageFile> SampleSceneFiles();
// The files of the sample model "barrel" (package "../media/barrel.mdl").
std::vector<PackageFile> SampleModelFiles();
// The property table of the sample model ("barrel.xml", entry "barrel.xml2").
std::string SampleModelProperties();

class MediaBuilder;
// Adds the sample scene and model packages and the model's property table.
void AddOsmMedia(MediaBuilder& media);

// Makes sure an engine root exists while media is written: creates a headless
// one (no render system) when there is none, and deletes it with the object.
class MediaEngine {
public:
    MediaEngine();
    ~MediaEngine();
    MediaEngine(const MediaEngine&) = delete;
    MediaEngine& operator=(const MediaEngine&) = delete;

private:
    Ogre::LogManager* m_log = nullptr;
    Ogre::Root* m_root = nullptr;
    Ogre::DefaultHardwareBufferManager* m_buffers = nullptr;
};

} // namespace tooling
