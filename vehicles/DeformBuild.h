#pragma once
// The work collected while one deformable object is built that can only be
// finished once every part exists. Program-wide, one build at a time;
// C_DeformObject::CreateParts empties the lists when the object is complete.

#include "core/Math.h"

#include <utility>
#include <vector>

class C_Frame;
struct S_Part;

namespace deform_build {

struct S_SuckFromLink {
    C_Frame* source;
    float fraction;
    S_Part* part;
};

extern std::vector<C_Frame*> g_CollectedFrames;
extern std::vector<std::pair<int, C_Frame*>> g_ChildLinks;          // (joint index, joint frame)
extern std::vector<S_SuckFromLink> g_SuckFromLinks;
extern std::vector<std::pair<C_Frame*, C_Frame*>> g_BakedLinks;     // (top frame, named frame or null)
extern std::vector<std::pair<C_Frame*, S_Matrix34>> g_ScaledFrames; // (frame, unscaled matrix)
extern bool g_GlobalScale;
extern int g_LastBuiltPart;

// Rotation columns made unit length; a collapsed column becomes a signed unit
// component.
void NormaliseColumns(S_Matrix34& m);
// The visual's own box, measured from its entities (empty for no visual).
S_BoundingBox OwnBox(C_Frame* frame);
// frame's placement in the space of parent's node: the world matrices
// combined, the translation brought into the parent's (possibly scaled)
// units, so that it can be set as the frame's local matrix under parent.
void LocalMatrixUnder(C_Frame* frame, C_Frame* parent, S_Matrix34& out);
// Moves frame's node under newParent's node, unless newParent is frame or
// lies below it (a model whose stage or baked frames sit inside the parts
// they stand for would otherwise make a loop of nodes); false, with a log
// line, when refused.
bool HangFrameUnder(C_Frame* frame, C_Frame* newParent);
// The number at the start of text (0 when none).
float LeadingNumber(const char* text);

} // namespace deform_build
