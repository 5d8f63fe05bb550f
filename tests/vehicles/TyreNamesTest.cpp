/*
 * Tests that LoadTyreNames fills g_TyreNames from the "table" resource group, and that it empties
 * a stale list when that group holds no table. Teardown drops the engine, unregisters the package
 * archives and clears the global, so no names carry into the next test.
 */
#include "core/Package.h"
#include "support/HeadlessEngine.h"
#include "tools/lib/StartupMedia.h"
#include "vehicles/TyreNames.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class TyreNames : public ::testing::Test {
protected:
    void SetUp() override { RegisterPackageArchives(); }
    void TearDown() override
    {
        engine.reset();
        UnregisterPackageArchives();
        g_TyreNames.clear();
    }

    tvtest::TempFolder tmp;
    // Members initialise in declaration order, so tmp exists before the engine opens its log
    // inside it.
    std::unique_ptr<tvtest::HeadlessEngine> engine = std::make_unique<tvtest::HeadlessEngine>(tmp / "log.txt");
};

TEST_F(TyreNames, ReadFromTheSampleTablePackage)
{
    std::vector<std::string> errors;
    ASSERT_TRUE(tooling::GenerateSampleMedia(tmp / "media", &errors));
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(tmp / "media/table.dtf", "Krv", "table");
    LoadTyreNames();
    std::vector<std::string> expected;
    for (const char* const* name = tooling::kSampleTyreNames; *name; ++name)
        expected.push_back(*name);
    EXPECT_EQ(g_TyreNames, expected);
}

TEST_F(TyreNames, MissingTableLeavesTheListEmpty)
{
    g_TyreNames = {"stale"};
    Ogre::ResourceGroupManager::getSingleton().createResourceGroup("table");
    LoadTyreNames();
    EXPECT_TRUE(g_TyreNames.empty());
}

} // namespace
