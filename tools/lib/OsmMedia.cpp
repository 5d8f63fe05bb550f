#include "tools/lib/OsmMedia.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMeshSerializer.h>
#include <OgreSkeletonSerializer.h>

#include <fstream>

using namespace Ogre;

namespace tooling {

namespace {

void LogError(const std::string& text)
{
    if (LogManager::getSingletonPtr())
        LogManager::getSingleton().logMessage(text, LML_CRITICAL);
}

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
        const uint16 base = static_cast<uint16>(vertices.size() / 8);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            const Vector3 p = (f.n + f.u * c[0] + f.v * c[1]) * h;
            vertices.insert(vertices.end(), {p.x, p.y, p.z, f.n.x, f.n.y, f.n.z, (c[0] + 1) * 0.5f,
                                             (1 - c[1]) * 0.5f});
        }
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
    sub->setMaterialName(material);

    if (!skeletonName.empty()) {
        mesh->setSkeletonName(skeletonName);
        for (unsigned i = 0; i < 24; ++i) {
            VertexBoneAssignment vba;
            vba.vertexIndex = i;
            vba.boneIndex = 0;
            vba.weight = 1.0f;
            sub->addBoneAssignment(vba);
        }
    }
    mesh->_setBounds(AxisAlignedBox(-h, h), false);
    mesh->_setBoundingSphereRadius(h.length());
    mesh->load();
    return mesh;
}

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

MediaEngine::MediaEngine()
{
    if (Root::getSingletonPtr())
        return;
    if (!LogManager::getSingletonPtr()) {
        m_log = new LogManager();
        m_log->createLog("make_media_log.txt", true, false, true);
    }
    m_root = new Root("", "", "");
    m_buffers = new DefaultHardwareBufferManager();
}

MediaEngine::~MediaEngine()
{
    delete m_root;
    delete m_buffers;
    delete m_log;
}

} // namespace tooling
