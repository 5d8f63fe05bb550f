/*
 * Loads the material table file into a list of materials indexed by their id and a list of
 * textures whose areas name materials. Each material row also binds a surface material of the
 * current physics world, and the per-id roughness records go to SetSurfaceMaterials. Clear deletes
 * both lists, destroying physics materials only while the world they were made in is still
 * current. Texture rows resolve material names through FindMaterial, so they are read after every
 * material row.
 */
#include "scene/MaterialManager.h"

#include "core/Log.h"
#include "core/Resources.h"
#include "physics/Element.h"
#include "physics/World.h"
#include "vehicles/SurfaceTable.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>

C_MaterialManager g_MaterialManager;

namespace {

// The per-triangle material of the static meshes is one byte.
constexpr int kMaxMaterialId = 255;
// Colour used when a row has no primary_color or its text does not parse as hex.
constexpr uint32_t kDefaultColour = 0xFF000000;

// The world whose element manager holds the physics materials of the table;
// they are only destroyed through that world.
sys::physics::C_World* g_MaterialWorld = nullptr;

// A null element, such as a row without a physics child, gives the fallback; text that atof cannot
// read gives 0, not the fallback.
float FloatAttribute(const TiXmlElement* element, const char* name, float fallback)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    return text ? float(std::atof(text)) : fallback;
}

// Never null, so names can be copied into std::string without a check.
const char* TextAttribute(const TiXmlElement* element, const char* name)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    return text ? text : "";
}

// Compares pointers only: a material of a world that is gone is never read.
bool HoldsMaterial(const sys::physics::C_ElementManager& elements, const sys::physics::S_SurfaceMaterial* material)
{
    // Walks slots from the last down to 1; slot 0 is never compared, and an empty manager returns
    // false at once.
    for (size_t i = elements.MaterialCount(); i-- > 1;)
        if (elements.Material(i) == material)
            return true;
    return false;
}

} // namespace

// Id 0 shares the world's default material. Any other id first fills every slot from 1 to id that
// still holds the default with a new material. For example, a first row with id 3 creates
// materials 1, 2 and 3 with its coefficients.
S_MaterialInfo::S_MaterialInfo(const char* name, uint32_t colour, float staticFriction, float dynamicFriction,
                               float restitution, float deep, float dirtSpeed, int id)
    : name(name ? name : ""), primaryColour(colour), deep(deep), dirtSpeed(dirtSpeed)
{
    using namespace sys::physics;
    // Without a world, the constructor returns before binding any physics material.
    if (!g_World)
        return;
    C_ElementManager& elements = g_World->Elements();
    if (id == 0) {
        physics = elements.DefaultMaterial();
    } else {
        for (int i = 1; i <= id; ++i) {
            if (elements.Material(size_t(i)) == elements.DefaultMaterial())
                elements.CreateMaterial(staticFriction, dynamicFriction, restitution, uint32_t(i), 0);
        }
        physics = elements.Material(size_t(id));
    }
    // The row's own coefficients even when an earlier row with a higher id
    // made this material as a filler.
    physics->staticFriction = staticFriction;
    physics->dynamicFriction = dynamicFriction;
    physics->restitution = restitution;
}

S_MaterialTexture::S_MaterialTexture(const char* name, uint8_t primaryMaterial)
    : name(name ? name : ""), primaryMaterial(primaryMaterial)
{
}

C_MaterialManager::~C_MaterialManager() { Clear(); }

// Deletes from the last entry back. A physics material is destroyed only when the world is the one
// recorded at load and its element manager still holds that pointer.
void C_MaterialManager::Clear()
{
    using namespace sys::physics;
    const bool sameWorld = g_World && g_World == g_MaterialWorld;
    for (size_t i = m_materials.size(); i-- > 0;) {
        S_MaterialInfo* info = m_materials[i];
        if (info && info->physics && sameWorld && HoldsMaterial(g_World->Elements(), info->physics))
            g_World->Elements().DestroyMaterial(info->physics);
        delete info;
    }
    m_materials.clear();
    for (size_t i = m_textures.size(); i-- > 0;)
        delete m_textures[i];
    m_textures.clear();
    g_MaterialWorld = nullptr;
}

// Case-insensitive, searched from the highest id down, so a name used twice resolves to the higher
// id. A null or unknown name gives 0, and the cast is exact because ids never pass 255.
uint8_t C_MaterialManager::FindMaterial(const char* name) const
{
    if (!name)
        return 0;
    for (size_t i = m_materials.size(); i-- > 0;) {
        if (m_materials[i] && strcasecmp(m_materials[i]->name.c_str(), name) == 0)
            return uint8_t(i);
    }
    return 0;
}

// A missing file still installs an empty surface table, so no roughness records stay from earlier.
void C_MaterialManager::Load()
{
    Clear();
    TiXmlDocument* document = LoadXmlDocument("table", "_material.xml", false);
    if (!document) {
        SetSurfaceMaterials({});
        return;
    }
    LoadFromElement(document->FirstChildElement());
    delete document;
}

void C_MaterialManager::LoadFromElement(const TiXmlElement* root)
{
    Clear();
    // Recorded so that Clear can tell whether the physics materials are still in this world.
    g_MaterialWorld = sys::physics::g_World;
    std::vector<S_SurfaceRoughness> roughness;
    for (const TiXmlElement* row = root ? root->FirstChildElement("material") : nullptr; row;
         row = row->NextSiblingElement("material")) {
        const char* name = TextAttribute(row, "name");
        int id = 0;
        if (const char* text = row->Attribute("id"))
            id = std::atoi(text);
        // An id that atoi cannot read is 0; out-of-range rows add neither a material nor
        // roughness.
        if (id < 0 || id > kMaxMaterialId) {
            LogMessage("_material.xml: material '%s' has id %d outside 0..%d, skipped", name, id, kMaxMaterialId);
            continue;
        }
        uint32_t colour = kDefaultColour;
        if (const char* text = row->Attribute("primary_color")) {
            unsigned value = 0;
            if (std::sscanf(text, "%x", &value) == 1)
                colour = value;
        }
        const float deep = FloatAttribute(row, "deep", 0.0f);
        const float dirtSpeed = FloatAttribute(row, "dirt_speed", 0.0f);
        // A row without "physics" keeps the default material's coefficients.
        const TiXmlElement* physics = row->FirstChildElement("physics");
        const sys::physics::S_SurfaceMaterial defaults;
        const float staticFriction = FloatAttribute(physics, "static", defaults.staticFriction);
        const float dynamicFriction = FloatAttribute(physics, "dynamic", defaults.dynamicFriction);
        const float restitution = FloatAttribute(physics, "restitution", defaults.restitution);

        // Ids without a row leave null slots, which Clear and FindMaterial skip.
        if (m_materials.size() <= size_t(id))
            m_materials.resize(size_t(id) + 1, nullptr);
        auto* info =
            new S_MaterialInfo(name, colour, staticFriction, dynamicFriction, restitution, deep, dirtSpeed, id);
        delete m_materials[size_t(id)]; // a repeated id: the later row wins
        m_materials[size_t(id)] = info;

        if (const TiXmlElement* rough = row->FirstChildElement("roughness")) {
            // Pads with default records whose id is their index, so roughness[id] exists.
            while (roughness.size() <= size_t(id)) {
                S_SurfaceRoughness record;
                record.id = int32_t(roughness.size());
                roughness.push_back(record);
            }
            S_SurfaceRoughness& record = roughness[size_t(id)];
            record.id = id;
            record.sizeMin = FloatAttribute(rough, "sizemin", 0.0f);
            // Stored as a range: sizemin 0.2 and sizemax 0.5 give sizeMin 0.2 and sizeRange 0.3.
            record.sizeRange = FloatAttribute(rough, "sizemax", 0.0f) - record.sizeMin;
            record.distMin = FloatAttribute(rough, "distmin", 0.0f);
            record.distRange = FloatAttribute(rough, "distmax", 0.0f) - record.distMin;
            record.heightMax = FloatAttribute(rough, "heightmax", 0.0f);
            const char* smooth = rough->Attribute("smooth");
            // A nonzero smooth attribute stores 0; a missing or zero one stores 2.
            record.smooth = (smooth && std::atoi(smooth) != 0) ? 0 : 2;
        }
    }
    // Every material id gets a record with its own id, rough or default.
    while (roughness.size() < m_materials.size()) {
        S_SurfaceRoughness record;
        record.id = int32_t(roughness.size());
        roughness.push_back(record);
    }

    for (const TiXmlElement* row = root ? root->FirstChildElement("texture") : nullptr; row;
         row = row->NextSiblingElement("texture")) {
        // A missing or unknown primary_material falls back to material 0.
        const uint8_t primary = FindMaterial(row->Attribute("primary_material"));
        auto* texture = new S_MaterialTexture(TextAttribute(row, "name"), primary);
        m_textures.push_back(texture);
        const TiXmlElement* areas = row->FirstChildElement("areas");
        for (const TiXmlElement* area = areas ? areas->FirstChildElement("area") : nullptr; area;
             area = area->NextSiblingElement("area")) {
            S_MaterialArea entry;
            entry.material = FindMaterial(area->Attribute("material_name"));
            entry.x1 = FloatAttribute(area, "x", 0.0f);
            entry.y1 = FloatAttribute(area, "y", 0.0f);
            // Width and height become the far corner: x 10 and w 5 give x1 10 and x2 15.
            entry.x2 = entry.x1 + FloatAttribute(area, "w", 0.0f);
            entry.y2 = entry.y1 + FloatAttribute(area, "h", 0.0f);
            texture->areas.push_back(entry);
        }
    }
    // One record per material slot, including null slots, in id order.
    SetSurfaceMaterials(roughness);
}
