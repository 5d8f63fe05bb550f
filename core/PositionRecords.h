#pragma once
// The point list file: an XML table of "p" elements with "x", "y" and "z",
// an ordered list of points in game axes (the city traffic's path points).
#include <string>
#include <vector>

struct S_PositionPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct S_PositionRecord {
    std::string fileName;                 // the name last loaded
    std::vector<S_PositionPoint*> points; // owned, in file order

    S_PositionRecord() = default;
    ~S_PositionRecord();
    S_PositionRecord(const S_PositionRecord&) = delete;
    S_PositionRecord& operator=(const S_PositionRecord&) = delete;
};

// Keeps the name and appends the file's points (the list is not emptied
// first). The file is read from group, the loaded scene's resource group. A
// missing file changes no point; a "p" lacking one of its three coordinates
// is skipped with a log line.
void LoadPositionRecords(S_PositionRecord& record, const char* fileName, const char* group);
// Deletes every point (the last first) and empties the list.
void FreePositionRecords(S_PositionRecord& record);
