#pragma once
#include "scene/Frame.h"

// The plain frame kinds: points (lights and other placed objects), helper
// dummies and visual entities.

// Kind 0: a placed object with nothing of its own.
class C_Point : public C_Frame {
public:
    explicit C_Point(Ogre::SceneNode* node = nullptr) : C_Frame(node) {}
    explicit C_Point(const char* name) : C_Frame(name) {}

    int GetType() const override { return FRAME_POINT; }
    C_Frame* Create(const char* name) override { return new C_Point(name); }
};

// Kind 7: a helper of the scene file, with its extent in the frame's local
// game axes (filled by the scene-file loader from the node's scale).
class C_Dummy : public C_Frame {
public:
    explicit C_Dummy(Ogre::SceneNode* node = nullptr) : C_Frame(node) {}
    explicit C_Dummy(const char* name) : C_Frame(name) {}

    int GetType() const override { return FRAME_DUMMY; }
    C_Frame* Create(const char* name) override { return new C_Dummy(name); }
    // The helper box, then the base copy.
    int CopyFrom(C_Frame* source, bool deep, C_Frame* root) override;

    S_BoundingBox& HelperBox() { return m_helperBox; }

private:
    S_BoundingBox m_helperBox;
};

// Corners, centre and radius of a visual.
struct S_BoundsRecord {
    S_Vector3 minimum{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    S_Vector3 maximum{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    S_Vector3 centre;
    float radius = 0.0f;
};
inline void ResetBoundsRecord(S_BoundsRecord& record) { record = S_BoundsRecord{}; }

// Bits of the visual's own flag word, set from object properties.
constexpr uint32_t VISUAL_NO_LODS = 0x10;
constexpr uint32_t VISUAL_NO_COLLISION = 0x40;
constexpr uint32_t VISUAL_COLLISION = 0x80;

// Kind 1: the node of one or more entities.
class C_Visual : public C_Frame {
public:
    explicit C_Visual(Ogre::SceneNode* node = nullptr) : C_Frame(node) {}
    explicit C_Visual(const char* name) : C_Frame(name) {}

    int GetType() const override { return FRAME_VISUAL; }
    C_Frame* Create(const char* name) override { return new C_Visual(name); }
    // Copies the source's entities onto this node, then the base copy and the
    // visual flags. Returns 1, copying nothing, when source is not a visual.
    int CopyFrom(C_Frame* source, bool deep, C_Frame* root) override;

    // The cached box into the first bounds record; the radius is the longer
    // of the two corners' distances from the origin.
    void UpdateBoundingRadius();

    uint32_t GetVisualFlags() const { return m_visualFlags; }
    void SetVisualFlags(uint32_t flags) { m_visualFlags = flags; }
    void AddVisualFlags(uint32_t bits) { m_visualFlags |= bits; }
    S_BoundsRecord& Bounds(int index) { return m_bounds[index]; }

private:
    [[maybe_unused]] uint32_t m_words[3] = {0, 0, 0}; // kept for the record layout; nothing reads them
    S_BoundsRecord m_bounds[2];
    uint32_t m_visualFlags = 0;
};
