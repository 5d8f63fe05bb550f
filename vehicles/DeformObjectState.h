#pragma once
// The keys of a deformable object's saved state. Every value is stored under
// the hash of "<prefix>_<name>": the prefix is the "%X" hash of a frame's
// name (a part's first visual, an owner's frame), the name one of those below,
// extended by "_<position>" for the records of a list. Parts are therefore
// told apart only by their first visual's name: two parts whose first visuals
// share a name share their keys. The operations live on C_DeformObject
// (DeformObject.h); a subclass adds its own keys through the same prefixes.

#include <cstddef>

class C_Frame;
struct S_Part;

namespace deform_state {

// Per part.
constexpr const char* kPartFlags = "DP_FLAGS";
constexpr const char* kPartEnergy = "DP_ENERGY";
constexpr const char* kPartEnergyLast = "DP_ENERGY_LAST";
constexpr const char* kPartActualVisual = "DP_ACTUAL_VISUAL";
constexpr const char* kPartCentreRelative = "DP_COM_REL";    // only when the part has one
constexpr const char* kPartMatrixRelative = "DP_MATRIX_REL"; // only when the part has one
// Per record of the part, "_%d" of the record's position appended.
constexpr const char* kInternalImpulse = "INTERNAL_IMPULSE";
constexpr const char* kDropPart = "DROP_PART";
constexpr const char* kJointFlags = "JOINT_FLAGS"; // of the joint the part's j-th joint index names
constexpr const char* kJointSet = "JOINT_SET";     // that joint's stage index

// Per owner.
constexpr const char* kOwnerMatrix = "OWNER_MATRIX"; // owner 0: world; others: relative to the model frame
constexpr const char* kOwnerFlags = "OWNER_FLAGS";
constexpr const char* kOwnerTimer = "OWNER_TTIMER";

// A prefix holds at most 8 hexadecimal digits.
constexpr size_t kPrefixSize = 16;
// "NAME_<position>" for a record name; the result lives in out.
constexpr size_t kRecordNameSize = 64;
void RecordName(const char* name, int position, char (&out)[kRecordNameSize]);

// The prefix of a part's keys: from its first visual; empty without one.
void PartPrefix(const S_Part* part, char (&out)[kPrefixSize]);
// The prefix of an owner's keys: from its frame; empty without one.
void FramePrefix(const C_Frame* frame, char (&out)[kPrefixSize]);

} // namespace deform_state
