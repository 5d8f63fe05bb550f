#pragma once
// Matching a model frame's property tokens: the ';'-separated strings of the
// model-property table. Every text returned lives in the one shared token
// buffer of ModelProps::GetToken and stays valid only until the next token is
// read anywhere: copy or parse it at once. Nothing is cached; every probe
// re-reads the frame's string token by token.

#include <vector>

class C_Frame;

// The last token of the frame that equals text (exact) or begins with it
// (prefix); null when none matches, for a null frame or text, or a frame
// without a property string. Comparisons are byte by byte, case-sensitive.
const char* FindPropToken(C_Frame* frame, const char* text, bool prefix);
// How many of the frame's tokens begin with prefix ("" counts them all).
int CountPropTokens(C_Frame* frame, const char* prefix);
// The n-th (0-based, in string order) token beginning with prefix, or null.
const char* GetPropTokenAt(C_Frame* frame, const char* prefix, int n);
// Appends to list every frame of the node tree under frame (frame first, then
// its child nodes from the last) that has a matching token; every frame when
// text is null. Depth-first, each frame before its children.
void FindPropTokenInTree(C_Frame* frame, std::vector<C_Frame*>* list, const char* text, bool prefix);
// Reads axis letters (x, y, z in either case) and up to maxCount numbers from
// a token's argument text. The flags are cleared; for a non-empty text the
// values are zeroed first. Returns how many values were stored.
int ParsePropAxesValues(const char* text, bool* x, bool* y, bool* z, float* values, int maxCount);
