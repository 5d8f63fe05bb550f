#pragma once
#include <string>

// The scene's grass, built from a "grass.xml" entry.
class C_GrassManager {
public:
    // Builds the scene's grass from the named entry.
    void Create(const char* name);
    // Removes it.
    void Destroy();
    // Per frame with the camera's position (game x, y) and its normalised
    // horizontal direction; called only while the manager has blocks.
    void Update(const float position[2], const float direction[2]);
    bool HasBlocks() const { return m_blocks > 0; }
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
    int m_blocks = 0;
};

// The grass manager, created on first use.
C_GrassManager* GetGrassManager();
