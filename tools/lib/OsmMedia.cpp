/*
 * Builds box meshes with Ogre without a render system, writes mesh, skeleton and animation-only
 * files, and assembles the sample scene and model packages. MediaEngine sets up the Ogre
 * singletons this needs, and each Sample*Files function keeps one alive for its own duration.
 * BoxBytes builds a mesh, serialises it through a temporary file, then removes it. The scene
 * package combines material scripts, meshes, an XML scene with terrain tiles spliced in, a scene
 * table, collision caches and terrain files. AddOsmMedia writes the scene and barrel packages and
 * adds the barrel's property table.
 */
#include "tools/lib/OsmMedia.h"
#include "tools/lib/SceneMedia.h"
#include "tools/lib/TerrainMedia.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMeshSerializer.h>
#include <OgreSkeletonSerializer.h>

#include <fstream>

using namespace Ogre;

namespace tooling {

namespace {

// Logs only when a LogManager exists, so the writers can also run outside a MediaEngine.
void LogError(const std::string& text)
{
    if (LogManager::getSingletonPtr())
        LogManager::getSingleton().logMessage(text, LML_CRITICAL);
}

// Returns a null stream when the file cannot be opened. On success the stream owns the fstream
// (the true flag) and frees it on close.
DataStreamPtr OpenForWriting(const std::string& path)
{
    auto* file = OGRE_NEW_T(std::fstream, MEMCATEGORY_GENERAL)();
    file->open(path.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!*file) {
        OGRE_DELETE_T(file, basic_fstream, MEMCATEGORY_GENERAL);
        return DataStreamPtr();
    }
    return DataStreamPtr(OGRE_NEW FileStreamDataStream(path, file, true));
}

// Writes the serializer header of the scene loader's animation files.
class OSMAnimHeaderWriter : public Serializer {
public:
    // Writes the version-string header, then the bone count as one 16-bit value. Resetting mStream
    // afterwards keeps the serializer from holding the stream.
    void Write(const DataStreamPtr& stream, uint16 boneCount)
    {
        mVersion = "[Scene_Serializer_v1.0]";
        mStream = stream;
        determineEndianness(ENDIAN_LITTLE);
        writeFileHeader();
        writeShorts(&boneCount, 1);
        mStream.reset();
    }
};

// A skeleton stream that holds only animations (no bones): read into an
// existing skeleton, it adds the animations to it.
class AnimationOnlyWriter : public SkeletonSerializer {
public:
    // Writes a skeleton header and then only the animations, with no bones. It receives the same
    // stream after the header writer, so both end up in one file.
    void Write(const Skeleton* skeleton, const DataStreamPtr& stream)
    {
        setWorkingVersion(SKELETON_VERSION_LATEST);
        mStream = stream;
        determineEndianness(ENDIAN_LITTLE);
        writeFileHeader();
        for (unsigned short i = 0; i < skeleton->getNumAnimations(); ++i)
            writeAnimation(skeleton, skeleton->getAnimation(i), SKELETON_VERSION_LATEST);
        mStream.reset();
    }
};

} // namespace

// h is the half-extent along each axis. Each face has its own four vertices so it can carry its
// own normal and UVs: 24 vertices and 36 16-bit indices in total. A non-empty skeletonName binds
// every vertex fully to bone 0.
MeshPtr BuildBoxMesh(const std::string& meshName, const std::string& group, const Vector3& h,
                     const std::string& material, const std::string& skeletonName)
{
    MeshPtr mesh = MeshManager::getSingleton().createManual(meshName, group);
    SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = false;
    sub->vertexData = OGRE_NEW VertexData();
    sub->vertexData->vertexCount = 24;
    VertexDeclaration* decl = sub->vertexData->vertexDeclaration;
    size_t offset = 0;
    // Interleaved position, normal and UV make 32 bytes per vertex. offset ends up as that vertex
    // size, matching the 8 floats pushed per vertex below.
    offset += decl->addElement(0, offset, VET_FLOAT3, VES_POSITION).getSize();
    offset += decl->addElement(0, offset, VET_FLOAT3, VES_NORMAL).getSize();
    offset += decl->addElement(0, offset, VET_FLOAT2, VES_TEXTURE_COORDINATES, 0).getSize();

    // Six faces, four corners each: normal, then the corners counter-clockwise
    // seen from outside.
    struct Face {
        Vector3 n, u, v;
    };
    const Face faces[6] = {
        {Vector3::UNIT_X, Vector3::NEGATIVE_UNIT_Z, Vector3::UNIT_Y},
        {Vector3::NEGATIVE_UNIT_X, Vector3::UNIT_Z, Vector3::UNIT_Y},
        {Vector3::UNIT_Y, Vector3::UNIT_X, Vector3::NEGATIVE_UNIT_Z},
        {Vector3::NEGATIVE_UNIT_Y, Vector3::UNIT_X, Vector3::UNIT_Z},
        {Vector3::UNIT_Z, Vector3::UNIT_X, Vector3::UNIT_Y},
        {Vector3::NEGATIVE_UNIT_Z, Vector3::NEGATIVE_UNIT_X, Vector3::UNIT_Y},
    };
    std::vector<float> vertices;
    std::vector<uint16> indices;
    for (const Face& f : faces) {
        // There are 8 floats per vertex, so base is this face's first vertex index: 0, 4, 8, …
        const uint16 base = static_cast<uint16>(vertices.size() / 8);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            // The corner is n + u*cx + v*cy, scaled component-wise by h. For the +X face, corner
            // (-1,-1) and h=(1,2,3): (1,0,0) + (0,0,1) + (0,-1,0) = (1,-1,1), scaled to (1,-2,3).
            const Vector3 p = (f.n + f.u * c[0] + f.v * c[1]) * h;
            // Maps corner coordinates from -1..1 to 0..1, with v flipped so the top edge gets v =
            // 0.
            vertices.insert(vertices.end(), {p.x, p.y, p.z, f.n.x, f.n.y, f.n.z, (c[0] + 1) * 0.5f,
                                             (1 - c[1]) * 0.5f});
        }
        // Two triangles per face, (0,1,2) and (0,2,3), sharing the diagonal from corner 0 to
        // corner 2.
        indices.insert(indices.end(), {base, uint16(base + 1), uint16(base + 2), base, uint16(base + 2),
                                       uint16(base + 3)});
    }
    HardwareVertexBufferSharedPtr vbuf = HardwareBufferManager::getSingleton().createVertexBuffer(
        offset, 24, HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    vbuf->writeData(0, vbuf->getSizeInBytes(), vertices.data(), true);
    sub->vertexData->vertexBufferBinding->setBinding(0, vbuf);

    HardwareIndexBufferSharedPtr ibuf = HardwareBufferManager::getSingleton().createIndexBuffer(
        HardwareIndexBuffer::IT_16BIT, indices.size(), HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    ibuf->writeData(0, ibuf->getSizeInBytes(), indices.data(), true);
    sub->indexData->indexBuffer = ibuf;
    sub->indexData->indexCount = indices.size();
    sub->indexData->indexStart = 0;
    // The sub-mesh keeps a material, not a name: one that is not defined here
    // yet (it comes with the package's script) is stood in for while the
    // name is set.
    MaterialManager& materials = MaterialManager::getSingleton();
    MaterialPtr standIn;
    // Checks the given group first, then auto-detection. Only when both lookups miss is a
    // temporary material created; it is removed right after the name is set, so the manager is
    // left as it was.
    if (!materials.getByName(material, group) && !materials.getByName(material, RGN_AUTODETECT))
        standIn = materials.create(material, group);
    sub->setMaterialName(material, group);
    if (standIn)
        materials.remove(standIn);

    if (!skeletonName.empty()) {
        mesh->setSkeletonName(skeletonName);
        // 24 is the vertex count set above, so every vertex gets an assignment.
        for (unsigned i = 0; i < 24; ++i) {
            VertexBoneAssignment vba;
            vba.vertexIndex = i;
            vba.boneIndex = 0;
            vba.weight = 1.0f;
            sub->addBoneAssignment(vba);
        }
    }
    // A manual mesh gets no computed bounds, so they are set here. The sphere radius is the
    // half-diagonal: h=(1,1,1) gives about 1.732.
    mesh->_setBounds(AxisAlignedBox(-h, h), false);
    mesh->_setBoundingSphereRadius(h.length());
    mesh->load();
    return mesh;
}

// Returns false and logs on an Ogre exception. Other exception types propagate to the caller.
bool WriteMeshFile(const MeshPtr& mesh, const std::string& path)
{
    try {
        MeshSerializer serializer;
        serializer.exportMesh(mesh.get(), path, Serializer::ENDIAN_LITTLE);
        return true;
    } catch (const Exception& e) {
        LogError("WriteMeshFile: " + e.getFullDescription());
        return false;
    }
}

// Same contract as WriteMeshFile, for a full skeleton at the latest skeleton version.
bool WriteSkeletonFile(const Skeleton* skeleton, const std::string& path)
{
    try {
        SkeletonSerializer serializer;
        serializer.exportSkeleton(skeleton, path, SKELETON_VERSION_LATEST, Serializer::ENDIAN_LITTLE);
        return true;
    } catch (const Exception& e) {
        LogError("WriteSkeletonFile: " + e.getFullDescription());
        return false;
    }
}

// A negative boneCount means the skeleton's own bone count is used. The value is cast to 16 bits.
// The header is written first, then the animations, into one stream that is closed explicitly.
bool WriteOSMAnimationFile(const Skeleton* skeleton, const std::string& path, int boneCount)
{
    try {
        DataStreamPtr stream = OpenForWriting(path);
        if (!stream) {
            LogError("WriteOSMAnimationFile: cannot write " + path);
            return false;
        }
        OSMAnimHeaderWriter header;
        header.Write(stream, static_cast<uint16>(boneCount >= 0 ? boneCount : skeleton->getNumBones()));
        AnimationOnlyWriter animations;
        animations.Write(skeleton, stream);
        stream->close();
        return true;
    } catch (const Exception& e) {
        LogError("WriteOSMAnimationFile: " + e.getFullDescription());
        return false;
    }
}

// When a Root already exists this engine creates nothing, and the existing setup stays with
// whoever made it.
MediaEngine::MediaEngine()
{
    if (Root::getSingletonPtr())
        return;
    if (!LogManager::getSingletonPtr()) {
        m_log = new LogManager();
        // Becomes the default log with debugger output and file output both off, so nothing is
        // written to disk.
        m_log->createLog("make_media_log.txt", true, false, true);
    }
    // Empty plugin, config and log file names, so no plugins or configuration files are loaded.
    m_root = new Root("", "", "");
    // A software buffer manager stands in for a render system's, so vertex and index buffers can
    // be created headless.
    m_buffers = new DefaultHardwareBufferManager();
}

// Deletes the Root before the buffer manager and the log it may still use.
MediaEngine::~MediaEngine()
{
    delete m_root;
    delete m_buffers;
    delete m_log;
}

} // namespace tooling

// ---- Sample scene and model ---------------------------------------------------

#include "tools/lib/SampleMedia.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace tooling {

namespace {

// Resource group for the temporary box meshes; BoxBytes creates it on first use.
const char* const kMediaGroup = "make_media";

// Reads the whole file in binary mode into one string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A box mesh of the sample media as file bytes.
std::string BoxBytes(const std::string& name, const Vector3& half, const std::string& material)
{
    auto& groups = ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists(kMediaGroup))
        groups.createResourceGroup(kMediaGroup);
    // The mesh is removed after serialisation, so the same name can be built again on the next
    // call.
    MeshPtr mesh = BuildBoxMesh(name, kMediaGroup, half, material);
    std::string bytes = MeshFileBytes(mesh);
    MeshManager::getSingleton().remove(mesh);
    return bytes;
}

// Emits a one-pass material script with the same colour for ambient and diffuse, at two decimals.
// snprintf cuts text that would pass 512 characters.
std::string Material(const std::string& name, float r, float g, float b)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "material %s\n{\n    technique\n    {\n        pass\n        {\n"
                  "            ambient %.2f %.2f %.2f\n            diffuse %.2f %.2f %.2f\n"
                  "        }\n    }\n}\n\n",
                  name.c_str(), r, g, b, r, g, b);
    return text;
}

} // namespace

// The Ogre serializer writes only to a path, so the bytes go through a unique temporary file from
// mkstemp that is read back and deleted. Returns an empty string if the file cannot be made or the
// export fails.
std::string MeshFileBytes(const MeshPtr& mesh)
{
    char path[] = "/tmp/trakvolt-mesh-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return std::string();
    // Only the file name is needed; the descriptor is closed so the serializer can reopen the file
    // by path.
    close(fd);
    std::string bytes;
    if (WriteMeshFile(mesh, path))
        bytes = ReadAll(path);
    std::remove(path);
    return bytes;
}

std::vector<PackageFile> SampleSceneFiles()
{
    // The engine lives for the whole function, so every mesh BoxBytes builds is serialised while
    // Ogre is set up.
    MediaEngine engine;
    std::vector<PackageFile> files;
    files.push_back({"sample.material", Material("Sample/Ground", 0.35f, 0.55f, 0.25f) +
                                            Material("Sample/Crate", 0.70f, 0.50f, 0.25f) +
                                            Material("Sample/Pillar", 0.60f, 0.60f, 0.65f)});
    files.push_back({"ground.mesh", BoxBytes("ground.mesh", Vector3(40, 0.5f, 40), "Sample/Ground")});
    files.push_back({"crate.mesh", BoxBytes("crate.mesh", Vector3(1, 1, 1), "Sample/Crate")});
    files.push_back({"pillar.mesh", BoxBytes("pillar.mesh", Vector3(0.5f, 3, 0.5f), "Sample/Pillar")});
    // Engine axes (Y up) as the exporter writes them.
    files.push_back({"sample.OSM", R"(<oe_scene>
  <entities>
    <entity name="ground" filename="ground.mesh" CastShadows="no">
      <position x="0" y="-0.5" z="0"/>
      <properties><property KRU_COLLISION="1"/></properties>
    </entity>
    <entity name="crate_a" filename="crate.mesh"><position x="-3" y="1" z="-2"/></entity>
    <entity name="crate_b" filename="crate.mesh">
      <position x="2" y="1" z="-4"/><rotation x="0" y="0.3826834" z="0" w="0.9238795"/>
    </entity>
    <entity name="crate_top" filename="crate.mesh" parent="crate_b">
      <position x="0" y="2" z="0"/><scale x="0.6" y="0.6" z="0.6"/>
    </entity>
    <entity name="pillar" filename="pillar.mesh"><position x="6" y="3" z="-8"/></entity>
)" + SampleTileEntities() + R"(  </entities>
  <lights>
    <light name="sample_sun" type="directional" on="true" CastShadows="no">
      <position x="0" y="30" z="0"/><rotation x="-0.4" y="0.2" z="0.1" w="0.89"/>
      <color r="0.9" g="0.9" b="0.85"/><specular r="0.2" g="0.2" b="0.2"/>
    </light>
  </lights>
  <helpers>
    <helper name="start"><position x="0" y="0.5" z="6"/><scale x="2" y="1" z="4"/></helper>
  </helpers>
  <lightColor r="0.35" g="0.35" b="0.4"/>
  <bkgcolor r="0.5" g="0.6" b="0.8"/>
</oe_scene>
)"});
    files.push_back({"_scene.xml2", SampleSceneTable()});
    // Moves each collision cache into the package list instead of copying it.
    for (PackageFile& cache : SampleSceneCollision())
        files.push_back(std::move(cache));
    // Terrain files are appended after everything else.
    AddSampleTerrainFiles(files);
    return files;
}

std::vector<PackageFile> SampleModelFiles()
{
    // Needs its own engine because it can be called without SampleSceneFiles.
    MediaEngine engine;
    std::vector<PackageFile> files;
    files.push_back({"barrel.material", Material("Sample/Barrel", 0.75f, 0.15f, 0.1f)});
    files.push_back({"barrel.mesh", BoxBytes("barrel.mesh", Vector3(0.4f, 0.5f, 0.4f), "Sample/Barrel")});
    files.push_back({"barrel.OSM", R"(<oe_scene>
  <entities>
    <entity name="body" filename="barrel.mesh"><position x="0" y="0.5" z="0"/></entity>
  </entities>
  <helpers>
    <helper name="lid" parent="body"><position x="0" y="0.5" z="0"/><scale x="0.8" y="0.1" z="0.8"/></helper>
  </helpers>
</oe_scene>
)"});
    return files;
}

// The frame names match the entity "body" and the helper "lid" in barrel.OSM.
std::string SampleModelProperties()
{
    return R"(<table>
  <frame name="body" props="COLL BOX;MATID:3"/>
  <frame name="lid" props="DUMMY"/>
</table>
)";
}

// The two packages become standalone files, while barrel.xml2 joins the table package.
void AddOsmMedia(MediaBuilder& media)
{
    media.WriteFile("sample.scn", BuildPackage(SampleSceneFiles()));
    media.WriteFile("barrel.mdl", BuildPackage(SampleModelFiles()));
    media.AddToPackage("table", "barrel.xml2", SampleModelProperties());
}

} // namespace tooling
