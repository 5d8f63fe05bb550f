#pragma once
// The scene's surface-material table "_material.xml": the kinds of ground with
// their friction, restitution, colour, depth, dirt and roughness, and the
// textures (and areas inside them) that map to them.

#include <cstdint>
#include <string>
#include <vector>

namespace sys::physics {
struct S_SurfaceMaterial;
}

// One "material" row.
struct S_MaterialInfo {
    S_MaterialInfo(const char* name, uint32_t colour, float staticFriction, float dynamicFriction, float restitution,
                   float deep, float dirtSpeed, int id);

    std::string name;
    uint32_t primaryColour = 0xFF000000; // ARGB
    sys::physics::S_SurfaceMaterial* physics = nullptr; // the element manager's material of this id
    float deep = 0.0f;
    float dirtSpeed = 0.0f;
};

// One "area" of a texture: material, then the rectangle (x1, y1)-(x2, y2).
struct S_MaterialArea {
    uint8_t material = 0;
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
};

// One "texture" row.
struct S_MaterialTexture {
    S_MaterialTexture(const char* name, uint8_t primaryMaterial);

    std::string name;
    uint8_t primaryMaterial = 0; // for the texture as a whole
    std::vector<S_MaterialArea> areas;
    uint32_t reserved = 0;
};

class C_MaterialManager {
public:
    C_MaterialManager() = default;
    virtual ~C_MaterialManager();
    C_MaterialManager(const C_MaterialManager&) = delete;
    C_MaterialManager& operator=(const C_MaterialManager&) = delete;

    // Clears, then reads "_material.xml" from group "table" and hands the
    // roughness table to the wheels. Needs the physics world for the
    // physics materials (without one the rows are read all the same).
    void Load();
    // As Load, from a parsed document's root element (tests, tools).
    void LoadFromElement(const class TiXmlElement* root);
    // Deletes every material (its physics material first) and texture.
    void Clear();
    // The highest index whose name equals the text in any letter case; 0 when none.
    uint8_t FindMaterial(const char* name) const;

    const std::vector<S_MaterialInfo*>& Materials() const { return m_materials; }
    const std::vector<S_MaterialTexture*>& Textures() const { return m_textures; }

private:
    std::vector<S_MaterialInfo*> m_materials; // by id; null where the table names none
    std::vector<S_MaterialTexture*> m_textures;
};

extern C_MaterialManager g_MaterialManager;

// The entry at the index, or the first entry (the default) at or past the end.
// Null for an empty table.
template <typename T>
T* GetMaterialByIndex(const std::vector<T*>& table, size_t index)
{
    if (table.empty())
        return nullptr;
    return index < table.size() ? table[index] : table[0];
}
