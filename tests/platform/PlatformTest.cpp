/*
 * These tests cover the platform helpers: a recursive folder scan, a file listing filtered by
 * suffix, the documents folder and the shift-key query. The folder tests build their trees in a
 * temporary folder. The other two change process-wide state, the environment variable and the
 * installed query, and put it back before they end.
 */
#include "platform/Documents.h"
#include "platform/FolderScan.h"
#include "platform/Keyboard.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

// The scan is expected to report each folder before its children, with siblings in name order (a
// before c). The link is never entered. A path that does not exist produces no callback.
TEST(FolderScan, VisitsParentsFirstAndNeverFollowsLinks)
{
    tvtest::TempFolder tmp;
    fs::create_directories(tmp / "a/b");
    fs::create_directories(tmp / "c");
    // A link back to the top would loop for ever if it were followed.
    fs::create_directory_symlink(tmp.path(), tmp / "a/loop");
    std::vector<std::string> seen;
    platform::ScanFoldersRecursive(tmp.path(), [&](const std::string& f) { seen.push_back(f); });
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], tmp.path());
    EXPECT_EQ(seen[1], tmp / "a");
    EXPECT_EQ(seen[2], tmp / "a/b");
    EXPECT_EQ(seen[3], tmp / "c");

    std::vector<std::string> none;
    platform::ScanFoldersRecursive(tmp / "missing", [&](const std::string& f) { none.push_back(f); });
    EXPECT_TRUE(none.empty());
}

// The suffix is matched without regard to case, so b.OGG is listed. Names come back sorted even
// though b.OGG was written first.
TEST(FolderScan, ListsFilesBySuffix)
{
    tvtest::TempFolder tmp;
    tvtest::WriteWholeFile(tmp / "b.OGG", "x");
    tvtest::WriteWholeFile(tmp / "a.ogg", "x");
    tvtest::WriteWholeFile(tmp / "c.txt", "x");
    std::vector<std::string> names;
    platform::ListFiles(tmp.path(), ".ogg", [&](const std::string& n, const std::string&) { names.push_back(n); });
    EXPECT_EQ(names, (std::vector<std::string>{"a.ogg", "b.OGG"}));
}

// The old value is saved first, so tests that run later see the environment unchanged.
TEST(Documents, FollowsXdgDataHome)
{
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/tmp/somewhere", 1);
    EXPECT_EQ(platform::GetDocumentsFolder(), "/tmp/somewhere");
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(Keyboard, ShiftQueryIsReplaceable)
{
    platform::SetShiftQuery([] { return true; });
    EXPECT_TRUE(platform::IsShiftHeld());
    platform::SetShiftQuery([] { return false; });
    EXPECT_FALSE(platform::IsShiftHeld());
    // Passing nullptr removes the replacement so later callers get the default query again.
    platform::SetShiftQuery(nullptr);
}
