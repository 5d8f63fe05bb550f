/*
 * Generates the sample terrain's media in memory: DDS images written byte by byte (a single-float
 * height map and 8-bit colour textures), flat grid meshes built through Ogre's manual-mesh API,
 * and collision caches read back from mesh vertex and index buffers. The Sample* and Add*
 * functions combine these builders with embedded GLSL, program, material and scene text into
 * PackageFile lists or MediaBuilder entries. Each mesh is created in a private resource group,
 * turned into file bytes or collision data, then removed from the mesh manager, so its name can be
 * created again on a later call. Tile positions, entity names, mesh names, material names and
 * light-map names all derive from the same row and column, which ties the tile files together.
 */
#include "tools/lib/TerrainMedia.h"

#include "tools/lib/OsmMedia.h"
#include "tools/lib/SampleMedia.h"

#include <Ogre.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tooling {

namespace {

// Writes the value little-endian whatever the host order: 0x01020304 becomes the bytes 04 03 02
// 01, the order the DDS header is read in.
void AppendU32(std::string& out, uint32_t value)
{
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    out.append(bytes, 4);
}

} // namespace

// The header is the 4-byte magic plus 31 words (124 bytes), so pixels start at byte 128, row after
// row, 4 bytes each; 2048 x 2048 gives 16,777,216 bytes of pixels. value is called once per pixel
// with (column, row).
std::string BuildFloatDds(int width, int height, const std::function<float(int, int)>& value)
{
    std::string out = "DDS ";
    AppendU32(out, 124);                            // header size
    AppendU32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    AppendU32(out, uint32_t(height));
    AppendU32(out, uint32_t(width));
    AppendU32(out, uint32_t(width) * 4); // pitch
    AppendU32(out, 0);                   // depth
    AppendU32(out, 0);                   // mip maps
    for (int i = 0; i < 11; ++i)
        AppendU32(out, 0);
    AppendU32(out, 32);  // pixel format size
    AppendU32(out, 0x4); // four-character code
    AppendU32(out, 114); // D3DFMT_R32F
    for (int i = 0; i < 5; ++i)
        AppendU32(out, 0); // bit count and masks
    AppendU32(out, 0x1000); // a texture
    for (int i = 0; i < 4; ++i)
        AppendU32(out, 0);
    // Reserved once so the per-pixel appends don't keep reallocating a 16 MiB string.
    out.reserve(out.size() + size_t(width) * size_t(height) * 4);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const float v = value(column, row);
            uint32_t bits;
            // Copies the float's own bit pattern instead of converting its value, so the file
            // holds the float as stored.
            std::memcpy(&bits, &v, 4);
            AppendU32(out, bits);
        }
    }
    return out;
}

// Returns a value in 0..1: the hill pattern scaled by a smoothstep of the distance from column 0,
// row 0.
float SampleTerrainHeight(int column, int row)
{
    // Flat at 0 within 240 units of the map's first corner, where the sample
    // scene's own ground lies (the map starts at game (4, 4)); hills beyond.
    const float d = std::sqrt(float(column * column + row * row));
    // rise ramps linearly from 0 at a distance of 60 columns to 1 at 160; at 4 units a column
    // (8192 units over 2048 columns, as the terrain shader maps them) 60 columns are the 240 units
    // above. At d = 110, rise = 0.5.
    const float rise = d < 60.0f ? 0.0f : d > 160.0f ? 1.0f : (d - 60.0f) / 100.0f;
    // Scaled so the last column or row, 2047, maps to 1.0 and the sines span the whole map.
    const float x = float(column) / 2047.0f, y = float(row) / 2047.0f;
    // Long swells, and hills about 320 units apart on them.
    const float hills = 0.45f + 0.2f * std::sin(x * 37.0f) * std::cos(y * 29.0f) + 0.1f * std::sin(y * 11.0f) +
                        0.15f * std::sin(x * 157.0f) * std::cos(y * 131.0f);
    // Smoothstep of rise: for rise 0.5 the factor is 0.25 x 2 = 0.5, and the ramp has no kink at
    // either end. hills stays between 0 and 0.9 (0.45 plus or minus 0.45), so the result stays in
    // 0..1.
    return hills * rise * rise * (3.0f - 2.0f * rise);
}

// Positions are flat x, y, z triples and indices three per triangle; materials and tags hold one
// entry per triangle, so those vectors grow in step.
S_CollisionCacheData CollisionFromMesh(const Ogre::Mesh& mesh, const Ogre::Matrix4& worldTransform,
                                       const Ogre::Vector3& localPosition, uint8_t material)
{
    S_CollisionCacheData data;
    // Engine to game axes is a swap of Y and Z: engine (1, 2, 3) is game (1, 3, 2).
    auto toGame = [](const Ogre::Vector3& e) { return Ogre::Vector3(e.x, e.z, e.y); };
    const Ogre::Vector3 origin = toGame(localPosition);
    // Reads each position through the declaration's position element, using the buffer's vertex
    // size as the stride, so other attributes interleaved in the buffer are stepped over.
    // Positions must be at least three floats.
    auto addVertices = [&](const Ogre::VertexData* vertexData) {
        const Ogre::VertexElement* position =
            vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
        Ogre::HardwareVertexBufferSharedPtr buffer =
            vertexData->vertexBufferBinding->getBuffer(position->getSource());
        // The pointer is valid only between this lock and the unlock after the loop.
        const auto* bytes = static_cast<const uint8_t*>(buffer->lock(Ogre::HardwareBuffer::HBL_READ_ONLY));
        for (size_t v = 0; v < vertexData->vertexCount; ++v) {
            float* p = nullptr;
            position->baseVertexPointerToElement(const_cast<uint8_t*>(bytes) + v * buffer->getVertexSize(), &p);
            // Example: world translation (6, 3, -8) and local position (6, 3, -8); a mesh vertex
            // at (0.5, 3, 0.5) becomes (6.5, 6, -7.5) in the world, (6.5, -7.5, 6) in game axes,
            // and (0.5, 0.5, 3) after subtracting the game-axes origin (6, -8, 3).
            const Ogre::Vector3 game = toGame(worldTransform * Ogre::Vector3(p[0], p[1], p[2])) - origin;
            data.positions.insert(data.positions.end(), {game.x, game.y, game.z});
        }
        buffer->unlock();
    };
    // Shared vertex data is appended once, on the first sub-mesh that uses it; every later such
    // sub-mesh indexes the same run starting at sharedBase.
    size_t sharedBase = 0;
    bool sharedAdded = false;
    for (unsigned short i = 0; i < mesh.getNumSubMeshes(); ++i) {
        const Ogre::SubMesh* sub = mesh.getSubMesh(i);
        // The count of vertices already appended, the offset this sub-mesh's local indices need:
        // after a first sub-mesh with 8 own vertices, base is 8, so the second's index 2 becomes
        // 10.
        size_t base = data.positions.size() / 3;
        if (sub->useSharedVertices) {
            if (!sharedAdded) {
                sharedBase = base;
                addVertices(mesh.sharedVertexData);
                sharedAdded = true;
            }
            base = sharedBase;
        } else {
            addVertices(sub->vertexData);
        }
        const Ogre::IndexData* indexData = sub->indexData;
        Ogre::HardwareIndexBufferSharedPtr buffer = indexData->indexBuffer;
        // Index width chosen per buffer: 32-bit, or 16-bit for any other type.
        const bool wide = buffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
        const void* raw = buffer->lock(Ogre::HardwareBuffer::HBL_READ_ONLY);
        // Steps a whole triangle at a time; one or two trailing indices that don't make a triangle
        // are skipped.
        for (size_t t = 0; t + 2 < indexData->indexCount; t += 3) {
            uint32_t corner[3];
            for (int k = 0; k < 3; ++k) {
                // indexStart offsets into the buffer, so only this sub-mesh's range is read.
                const size_t at = indexData->indexStart + t + size_t(k);
                corner[k] = uint32_t(base) + (wide ? static_cast<const uint32_t*>(raw)[at]
                                                   : static_cast<const uint16_t*>(raw)[at]);
            }
            // Exchanging Y and Z mirrors the mesh: the winding turns with it.
            data.indices.insert(data.indices.end(), {corner[0], corner[2], corner[1]});
            data.materials.push_back(material);
            // Each triangle's tag is its running number across all sub-meshes: 0, 1, 2 and so on.
            data.tags.push_back(int32_t(data.tags.size()));
        }
        buffer->unlock();
    }
    return data;
}

namespace {

// One entity of the sample scene as "sample.OSM" places it (engine axes).
struct S_SampleEntity {
    const char* entityName; // the name the scene loader gives it
    Ogre::Vector3 half;     // the box mesh's half extents
    Ogre::Matrix4 world;    // the node's world transform
    // Collision positions are made relative to this point after the axis swap, not to the world
    // position.
    Ogre::Vector3 local;    // the node's position in its parent
    uint8_t material;
};

// Translation, uniform scale and rotation in one matrix, applied as scale, then rotation, then
// translation.
Ogre::Matrix4 Transform(const Ogre::Vector3& position, const Ogre::Quaternion& rotation, float scale = 1.0f)
{
    Ogre::Matrix4 m;
    m.makeTransform(position, Ogre::Vector3(scale, scale, scale), rotation);
    return m;
}

} // namespace

// One ".col" file per entity, named after it, from a box mesh of its half extents placed by its
// world transform.
std::vector<PackageFile> SampleSceneCollisionFiles()
{
    MediaEngine engine;
    // Material ids of "_material.xml": 1 grass, 2 wood, 4 stone.
    const Ogre::Quaternion turned(0.9238795f, 0.0f, 0.3826834f, 0.0f);
    const Ogre::Matrix4 crateB = Transform(Ogre::Vector3(2, 1, -4), turned);
    // crate_top's world matrix is crate_b's times its own scaled offset, so it follows crate_b's
    // turn, while its local position (0, 2, 0) is in crate_b's frame.
    const S_SampleEntity entities[] = {
        {"PrimarySector.ground", Ogre::Vector3(40, 0.5f, 40), Transform(Ogre::Vector3(0, -0.5f, 0), Ogre::Quaternion()),
         Ogre::Vector3(0, -0.5f, 0), 1},
        {"PrimarySector.crate_a", Ogre::Vector3(1, 1, 1), Transform(Ogre::Vector3(-3, 1, -2), Ogre::Quaternion()),
         Ogre::Vector3(-3, 1, -2), 2},
        {"PrimarySector.crate_b", Ogre::Vector3(1, 1, 1), crateB, Ogre::Vector3(2, 1, -4), 2},
        {"PrimarySectorcrate_b.crate_top", Ogre::Vector3(1, 1, 1),
         crateB * Transform(Ogre::Vector3(0, 2, 0), Ogre::Quaternion(), 0.6f), Ogre::Vector3(0, 2, 0), 2},
        {"PrimarySector.pillar", Ogre::Vector3(0.5f, 3, 0.5f), Transform(Ogre::Vector3(6, 3, -8), Ogre::Quaternion()),
         Ogre::Vector3(6, 3, -8), 4},
    };
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    // Ogre refuses to create a group that already exists, so the check lets this run more than
    // once.
    if (!groups.resourceGroupExists("make_collision"))
        groups.createResourceGroup("make_collision");
    std::vector<PackageFile> files;
    int n = 0;
    for (const S_SampleEntity& e : entities) {
        // Numbered names keep the five meshes apart within the group.
        Ogre::MeshPtr mesh =
            BuildBoxMesh("collision_box" + std::to_string(n++) + ".mesh", "make_collision", e.half, "BaseWhite");
        files.push_back({std::string(e.entityName) + ".col",
                         BuildCollisionCache(CollisionFromMesh(*mesh, e.world, e.local, e.material))});
        // Removed once its collision data is taken, so the same names can be created on the next
        // call.
        Ogre::MeshManager::getSingleton().remove(mesh);
    }
    return files;
}

// Ids 1, 2 and 4 are the materials the sample entities' collision caches carry, and tiles use 1;
// the texture entry maps sample_ground.dds to grass with one stone area.
std::string SampleMaterialTable()
{
    return R"(<table>
  <material id="0" name="default" primary_color="ff808080">
    <physics static="0.9" dynamic="0.85" restitution="0.2"/>
  </material>
  <material id="1" name="grass" primary_color="ff4a8030" deep="0.02" dirt_speed="1.5">
    <physics static="0.8" dynamic="0.7" restitution="0.1"/>
    <roughness sizemin="0.2" sizemax="0.6" distmin="1" distmax="3" heightmax="0.02" smooth="0"/>
  </material>
  <material id="2" name="wood" primary_color="ffa0703a">
    <physics static="0.6" dynamic="0.5" restitution="0.3"/>
    <roughness smooth="1"/>
  </material>
  <material id="3" name="metal" primary_color="ffb0b0b8">
    <physics static="0.5" dynamic="0.4" restitution="0.25"/>
    <roughness smooth="1"/>
  </material>
  <material id="4" name="stone" primary_color="ff909090">
    <physics static="0.95" dynamic="0.9" restitution="0.15"/>
  </material>
  <texture name="sample_ground.dds" primary_material="grass">
    <areas>
      <area material_name="stone" x="0" y="0" w="0.25" h="0.25"/>
    </areas>
  </texture>
</table>
)";
}

// Adds the material table, a flat lighting map and the height map to media packages, and writes
// the terrain model package as a file of its own.
void AddTerrainMedia(MediaBuilder& media)
{
    media.AddToPackage("table", "_material.xml2", SampleMaterialTable());
    // The paged variant of one tile's lighting map (the game looks for it in group "texture").
    media.AddToPackage("texture_uni", "QLightingMap_0101.dds", BuildColourDds(32, 32, [](int x, int y, float rgb[3]) {
                           rgb[0] = rgb[1] = rgb[2] = 0.9f;
                       }));
    // The model's files become one package written under its own name, outside the media packages.
    media.WriteFile("terrain.mdl", BuildPackage(SampleTerrainModelFiles()));

    // 2048 x 2048 floats from SampleTerrainHeight: 16 MiB of pixels after the 128-byte header.
    media.AddToPackage("texture_uni", "sample_heights.dds",
                       BuildFloatDds(2048, 2048, SampleTerrainHeight));
}

} // namespace tooling

// ---- Sample tiles -----------------------------------------------------------------------------

namespace tooling {

namespace {

// The same little-endian writer as AppendU32, for the tile section below.
void AppendU32Bytes(std::string& out, uint32_t value)
{
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    out.append(bytes, 4);
}

// Tiles of the sample: 2 x 2 cells of 100 units around the origin.
constexpr int kSampleTileRows = 2;
constexpr int kSampleTileColumns = 2;
constexpr float kSampleTileSide = 100.0f;
// The scene number of the sample's settings table ("id").
constexpr int kSampleSceneNumber = 11;

// The tile centre (engine x, z) of a cell: row along game y (engine z).
Ogre::Vector3 TileCentre(int row, int column)
{
    // Example: row 0, column 1 is engine (50, 0, -50); row 1, column 0 is (-50, 0, 50).
    return Ogre::Vector3(-50.0f + kSampleTileSide * column, 0.0f, -50.0f + kSampleTileSide * row);
}

std::string TileName(int row, int column)
{
    // Row 0, column 1 gives "xsgm0_1"; the scene's entity names and the collision file names both
    // come from here, so they always agree.
    return "xsgm" + std::to_string(row) + "_" + std::to_string(column);
}

std::string LightMapName(char first, int row, int column)
{
    char name[64];
    // Two digits each for row and column: ('x', 1, 0) gives "xLightingMap_0100.dds".
    std::snprintf(name, sizeof name, "%cLightingMap_%02d%02d.dds", first, row, column);
    return name;
}

// Passes texture-coordinate set 0 on for the tiled ground and set 1 for the light map, the two
// sets BuildGridMesh writes.
const char* const kTileVertexShader = R"(#version 120
uniform mat4 worldViewProj;
varying vec2 groundUv;
varying vec2 lightUv;
void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    groundUv = gl_MultiTexCoord0.xy;
    lightUv = gl_MultiTexCoord1.xy;
}
)";

// Ground colour modulated by the light map and brightened by 1.4; alpha is fixed at 1.
const char* const kTileFragmentShader = R"(#version 120
uniform sampler2D ground;
uniform sampler2D lightMap;
varying vec2 groundUv;
varying vec2 lightUv;
void main()
{
    gl_FragColor = vec4(texture2D(ground, groundUv).rgb * texture2D(lightMap, lightUv).rgb * 1.4, 1.0);
}
)";

// The fragment samplers are tied to texture units 0 and 1, which TileMaterial declares in that
// order: ground texture first, light map second.
const char* const kTilePrograms = R"(vertex_program TileShadeVS glsl
{
    source tile_shade_vs.glsl
    default_params
    {
        param_named_auto worldViewProj worldviewproj_matrix
    }
}

fragment_program TileShadePS glsl
{
    source tile_shade_ps.glsl
    default_params
    {
        param_named ground int 0
        param_named lightMap int 1
    }
}
)";

// Material "Sample/Tile<row><column>", the name AddSampleTerrainFiles gives its grid mesh: row 1,
// column 0 gives "Sample/Tile10" with xLightingMap_0100.dds, clamped at the edges.
std::string TileMaterial(int row, int column)
{
    char text[1024];
    std::snprintf(text, sizeof text,
                  "material Sample/Tile%d%d\n{\n    technique\n    {\n        pass\n        {\n"
                  "            vertex_program_ref TileShadeVS\n            {\n            }\n"
                  "            fragment_program_ref TileShadePS\n            {\n            }\n"
                  "            texture_unit\n            {\n                texture sample_ground.dds\n"
                  "            }\n            texture_unit\n            {\n                texture %s\n"
                  "                tex_address_mode clamp\n            }\n        }\n    }\n}\n\n",
                  row, column, LightMapName('x', row, column).c_str());
    return text;
}

// Soft light falling off toward one corner of each tile, a little different per tile.
void LightMapPixel(int row, int column, int x, int y, float rgb[3])
{
    // Divided by 31 so pixels 0 and 31 of a 32-pixel map land on exactly 0 and 1.
    const float u = x / 31.0f, v = y / 31.0f;
    // At tile (0, 0) shade runs from 0.95 at pixel (0, 0) to 0.65 at (31, 31); tile (1, 1) adds
    // 0.1, so its bright corner reaches 1.05, which BuildColourDds clamps to 255.
    const float shade = 0.65f + 0.3f * (1.0f - 0.5f * (u + v)) + 0.05f * float(row + column);
    rgb[0] = shade;
    rgb[1] = shade;
    rgb[2] = shade * 0.95f;
}

} // namespace

// The same 124-byte header layout as BuildFloatDds, but an uncompressed 32-bit format given by
// channel masks instead of a four-character code; pixels follow at byte 128, 4 bytes each.
std::string BuildColourDds(int width, int height, const std::function<void(int, int, float[3])>& value)
{
    std::string out = "DDS ";
    AppendU32Bytes(out, 124);
    AppendU32Bytes(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);
    AppendU32Bytes(out, uint32_t(height));
    AppendU32Bytes(out, uint32_t(width));
    AppendU32Bytes(out, uint32_t(width) * 4);
    AppendU32Bytes(out, 0);
    AppendU32Bytes(out, 0);
    for (int i = 0; i < 11; ++i)
        AppendU32Bytes(out, 0);
    AppendU32Bytes(out, 32);
    AppendU32Bytes(out, 0x40 | 0x1); // RGB with alpha
    AppendU32Bytes(out, 0);
    AppendU32Bytes(out, 32);
    // In a little-endian word these masks put blue in the first byte, green second, red third and
    // alpha fourth, the order the pixel loop writes.
    AppendU32Bytes(out, 0x00FF0000u); // red
    AppendU32Bytes(out, 0x0000FF00u); // green
    AppendU32Bytes(out, 0x000000FFu); // blue
    AppendU32Bytes(out, 0xFF000000u); // alpha
    AppendU32Bytes(out, 0x1000);
    for (int i = 0; i < 4; ++i)
        AppendU32Bytes(out, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float rgb[3] = {0, 0, 0};
            value(x, y, rgb);
            // Clamps to 0..1 and rounds to nearest: 0.5 gives int(128.0) = 128, and 1.05 gives
            // 255.
            auto byte = [](float c) { return char(c <= 0.0f ? 0 : c >= 1.0f ? 255 : int(c * 255.0f + 0.5f)); };
            const char pixel[4] = {byte(rgb[2]), byte(rgb[1]), byte(rgb[0]), char(255)};
            out.append(pixel, 4);
        }
    }
    return out;
}

// The mesh stays registered with the mesh manager under name in group until the caller removes it.
Ogre::MeshPtr BuildGridMesh(const std::string& name, const std::string& group, float side, int cells,
                            const std::string& material)
{
    using namespace Ogre;
    MeshPtr mesh = MeshManager::getSingleton().createManual(name, group);
    SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = false;
    sub->vertexData = OGRE_NEW VertexData();
    // (cells + 1) squared vertices: cells 60 gives 3,721, and cells 1 the 4 corners of one quad.
    const size_t count = size_t(cells + 1) * size_t(cells + 1);
    sub->vertexData->vertexCount = count;
    VertexDeclaration* decl = sub->vertexData->vertexDeclaration;
    size_t offset = 0;
    // offset ends as the vertex size, 40 bytes (3 + 3 + 2 + 2 floats); each vertex pushed below
    // must hold these ten floats in this order, since the array is copied into the buffer as is.
    offset += decl->addElement(0, offset, VET_FLOAT3, VES_POSITION).getSize();
    offset += decl->addElement(0, offset, VET_FLOAT3, VES_NORMAL).getSize();
    offset += decl->addElement(0, offset, VET_FLOAT2, VES_TEXTURE_COORDINATES, 0).getSize();
    offset += decl->addElement(0, offset, VET_FLOAT2, VES_TEXTURE_COORDINATES, 1).getSize();
    std::vector<float> vertices;
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            const float s = float(i) / float(cells), t = float(j) / float(cells);
            // Centred on the origin with an upward normal; set 0 repeats every 25 units (side 100
            // gives 0..4), set 1 runs 0..1 across the mesh.
            vertices.insert(vertices.end(), {(s - 0.5f) * side, 0.0f, (t - 0.5f) * side, 0.0f, 1.0f, 0.0f,
                                             s * side / 25.0f, t * side / 25.0f, s, t});
        }
    }
    std::vector<uint32> indices;
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            // a is the cell's corner at (i, j), b the next along i, c the next along j, d the one
            // opposite a; six indices per cell, so cells 60 gives 21,600.
            const uint32 a = uint32(j * (cells + 1) + i), b = a + 1, c = a + uint32(cells + 1), d = c + 1;
            // Counter-clockwise seen from above (+Y).
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    HardwareVertexBufferSharedPtr vbuf = HardwareBufferManager::getSingleton().createVertexBuffer(
        offset, count, HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    // The buffer is vertex size times count bytes, which equals vertices.size() x 4 only while the
    // float layout matches the declaration.
    vbuf->writeData(0, vbuf->getSizeInBytes(), vertices.data(), true);
    sub->vertexData->vertexBufferBinding->setBinding(0, vbuf);
    HardwareIndexBufferSharedPtr ibuf = HardwareBufferManager::getSingleton().createIndexBuffer(
        HardwareIndexBuffer::IT_32BIT, indices.size(), HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    ibuf->writeData(0, ibuf->getSizeInBytes(), indices.data(), true);
    sub->indexData->indexBuffer = ibuf;
    sub->indexData->indexCount = indices.size();
    MaterialManager& materials = MaterialManager::getSingleton();
    MaterialPtr standIn;
    // If the material is found neither in group nor by autodetection, an empty one exists just
    // long enough for setMaterialName and is then removed, leaving the sub-mesh with the name
    // alone.
    if (!materials.getByName(material, group) && !materials.getByName(material, RGN_AUTODETECT))
        standIn = materials.create(material, group);
    sub->setMaterialName(material, group);
    if (standIn)
        materials.remove(standIn);
    // The flat grid gets a box 0.01 high each way so its bounds aren't zero thick; the sphere
    // radius is the box's half diagonal.
    const Vector3 half(side * 0.5f, 0.01f, side * 0.5f);
    mesh->_setBounds(AxisAlignedBox(-half, half), false);
    mesh->_setBoundingSphereRadius(half.length());
    mesh->load();
    return mesh;
}

// One entity line per tile: row 0, column 1 gives name "xsgm0_1", file "tile01.mesh" and position
// x="50" y="0" z="-50", the mesh name AddSampleTerrainFiles writes.
std::string SampleTileEntities()
{
    std::string xml;
    for (int row = 0; row < kSampleTileRows; ++row) {
        for (int column = 0; column < kSampleTileColumns; ++column) {
            const Ogre::Vector3 p = TileCentre(row, column);
            char text[256];
            std::snprintf(text, sizeof text,
                          "    <entity name=\"%s\" filename=\"tile%d%d.mesh\" CastShadows=\"no\">"
                          "<position x=\"%g\" y=\"%g\" z=\"%g\"/></entity>\n",
                          TileName(row, column).c_str(), row, column, p.x, p.y, p.z);
            xml += text;
        }
    }
    return xml;
}

namespace {

// Maps each vertex's engine x, z to height-map coordinates around the map's centre shifted by
// offset.xy, reads a height at level 0 and scales it by offset.z; offset and detail come from
// custom parameters 0 and 1 declared in kTerrainScripts.
const char* const kTerrainVertexShader = R"(#version 120
uniform mat4 worldViewProj;
uniform vec4 offset;  // custom 0: camera offset into the map (u, v), height range
uniform vec4 detail;  // custom 1: three detail scales
uniform sampler2D heightMap;
varying vec2 detailUv;
varying float shade;
void main()
{
    // The map covers 8192 units; the model stands at the camera's 4-unit step.
    vec2 uv = vec2(0.5) + offset.xy + gl_Vertex.xz / 8192.0;
    float h = texture2DLod(heightMap, uv, 0.0).r;
    // A little below the scene's own ground where the map is flat.
    vec4 p = vec4(gl_Vertex.x, h * offset.z - 0.3, gl_Vertex.z, 1.0);
    gl_Position = worldViewProj * p;
    detailUv = gl_Vertex.xz * detail.x;
    shade = 0.35 + 0.9 * h;
}
)";

const char* const kTerrainFragmentShader = R"(#version 120
uniform sampler2D detailMap;
varying vec2 detailUv;
varying float shade;
void main()
{
    gl_FragColor = vec4(texture2D(detailMap, detailUv).rgb * shade * 1.3, 1.0);
}
)";

// heightMap reads texture unit 0 and detailMap unit 1, the order of the two texture units in
// kTerrainMaterial.
const char* const kTerrainScripts = R"(vertex_program TerrainVS glsl
{
    source terrain_vs.glsl
    default_params
    {
        param_named_auto worldViewProj worldviewproj_matrix
        param_named_auto offset custom 0
        param_named_auto detail custom 1
        param_named heightMap int 0
    }
}

fragment_program TerrainPS glsl
{
    source terrain_ps.glsl
    default_params
    {
        param_named detailMap int 1
    }
}
)";

// Unit 0 is read without filtering and clamped at the edges; unit 1 keeps the defaults.
const char* const kTerrainMaterial = R"(material Sample/Terrain
{
    technique
    {
        pass
        {
            vertex_program_ref TerrainVS
            {
            }
            fragment_program_ref TerrainPS
            {
            }
            texture_unit
            {
                texture terrain_detail.dds
                filtering none
                tex_address_mode clamp
            }
            texture_unit
            {
                texture terrain_detail.dds
            }
        }
    }
}
)";

} // namespace

// The terrain model's files: program and material scripts, their shaders, a 64 x 64 detail
// texture, two grid meshes and a scene that places both.
std::vector<PackageFile> SampleTerrainModelFiles()
{
    MediaEngine engine;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists("make_terrain"))
        groups.createResourceGroup("make_terrain");
    std::vector<PackageFile> files;
    files.push_back({"terrain.program", kTerrainScripts});
    files.push_back({"terrain.material", kTerrainMaterial});
    files.push_back({"terrain_vs.glsl", kTerrainVertexShader});
    files.push_back({"terrain_ps.glsl", kTerrainFragmentShader});
    files.push_back({"terrain_detail.dds", BuildColourDds(64, 64, [](int x, int y, float rgb[3]) {
                         const float n = 0.1f * std::sin(x * 0.9f) * std::cos(y * 1.3f);
                         rgb[0] = 0.45f + n;
                         rgb[1] = 0.5f + n;
                         rgb[2] = 0.3f + n;
                     })});
    const struct {
        const char* mesh;
        float side;
        int cells;
    } parts[] = {{"terrain_near.mesh", 600.0f, 60}, {"terrain_far.mesh", 4000.0f, 80}};
    for (const auto& part : parts) {
        Ogre::MeshPtr mesh = BuildGridMesh(part.mesh, "make_terrain", part.side, part.cells, "Sample/Terrain");
        files.push_back({part.mesh, MeshFileBytes(mesh)});
        Ogre::MeshManager::getSingleton().remove(mesh);
    }
    // The far part sits a little lower so that the near one covers it.
    files.push_back({"terrain.OSM", R"(<oe_scene>
  <entities>
    <entity name="near" filename="terrain_near.mesh" CastShadows="no"><position x="0" y="0" z="0"/></entity>
    <entity name="far" filename="terrain_far.mesh" CastShadows="no"><position x="0" y="-0.5" z="0"/></entity>
  </entities>
</oe_scene>
)"});
    return files;
}

// Appends to files, keeping what they already hold: the tile visuals, then for each tile its
// one-quad mesh and its collision cache.
void AddSampleTerrainFiles(std::vector<PackageFile>& files)
{
    MediaEngine engine;
    for (PackageFile& file : SampleTileVisualFiles())
        files.push_back(std::move(file));
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists("make_tiles"))
        groups.createResourceGroup("make_tiles");
    for (int row = 0; row < kSampleTileRows; ++row) {
        for (int column = 0; column < kSampleTileColumns; ++column) {
            const std::string meshName = "tile" + std::to_string(row) + std::to_string(column) + ".mesh";
            char material[32];
            std::snprintf(material, sizeof material, "Sample/Tile%d%d", row, column);
            // One cell: four vertices and two triangles, 100 units wide, centred on its own
            // origin.
            Ogre::MeshPtr mesh = BuildGridMesh(meshName, "make_tiles", kSampleTileSide, 1, material);
            files.push_back({meshName, MeshFileBytes(mesh)});
            // The tile's collision: the flat quad where its node stands.
            const Ogre::Vector3 centre = TileCentre(row, column);
            // Translation only, and the same point is given as the local position, so collision
            // positions come out relative to the tile centre: for tile (0, 0), centre (-50, 0,
            // -50), the mesh corner (-50, 0, -50) ends at game (-50, -50, 0). Material 1 is grass
            // in the material table.
            Ogre::Matrix4 world = Ogre::Matrix4::IDENTITY;
            world.setTrans(centre);
            files.push_back({"PrimarySector." + TileName(row, column) + ".col",
                             BuildCollisionCache(CollisionFromMesh(*mesh, world, centre, 1))});
            Ogre::MeshManager::getSingleton().remove(mesh);
        }
    }
}

// Each tile gets a light map for its material and a darker variant named with the scene number;
// all four materials go into one script file.
std::vector<PackageFile> SampleTileVisualFiles()
{
    std::vector<PackageFile> files;
    files.push_back({"sample_tiles.program", kTilePrograms});
    files.push_back({"tile_shade_vs.glsl", kTileVertexShader});
    files.push_back({"tile_shade_ps.glsl", kTileFragmentShader});
    files.push_back({"sample_ground.dds", BuildColourDds(64, 64, [](int x, int y, float rgb[3]) {
                         const float n = 0.08f * std::sin(x * 1.7f + y * 0.6f) * std::cos(y * 2.3f - x * 0.4f);
                         rgb[0] = 0.32f + n;
                         rgb[1] = 0.52f + n;
                         rgb[2] = 0.22f + n * 0.5f;
                     })});
    std::string materials;
    for (int row = 0; row < kSampleTileRows; ++row) {
        for (int column = 0; column < kSampleTileColumns; ++column) {
            materials += TileMaterial(row, column);
            files.push_back({LightMapName('x', row, column),
                             BuildColourDds(32, 32, [row, column](int x, int y, float rgb[3]) {
                                 LightMapPixel(row, column, x, y, rgb);
                             })});
            char baked[64];
            // Scene 11, row 0, column 1 gives "x11_0001.dds".
            std::snprintf(baked, sizeof baked, "x%d_%02d%02d.dds", kSampleSceneNumber, row, column);
            files.push_back({baked, BuildColourDds(32, 32, [row, column](int x, int y, float rgb[3]) {
                                 LightMapPixel(row, column, x, y, rgb);
                                 // The same falloff as the material's light map, with each channel
                                 // scaled by its own factor.
                                 rgb[0] *= 0.33f;
                                 rgb[1] *= 0.5f;
                                 rgb[2] *= 0.22f;
                             })});
        }
    }
    files.push_back({"sample_tiles.material", materials});
    return files;
}

} // namespace tooling
