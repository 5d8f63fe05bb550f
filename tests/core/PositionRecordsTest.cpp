/*
 * Tests LoadPositionRecords, which reads the p elements of a table into an S_PositionRecord, and
 * FreePositionRecords, which empties it. Each load sets fileName to the requested name and appends
 * its points after those already held, so points from several files pile up until freed. Other
 * elements are passed over and attribute names match in either case. A p element missing any
 * coordinate is left out with a log line.
 */
#include "core/PositionRecords.h"
#include "support/HeadlessEngine.h"

#include <OgreResourceGroupManager.h>

#include <gtest/gtest.h>

namespace {

class PositionRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tables are requested with "2" appended to their names.
        tvtest::WriteWholeFile(tmp / "a.xml2",
                               "<table><p x=\"1\" y=\"2\" z=\"3\"/><p X=\"4.5\" Y=\"-5\" Z=\"6\"/></table>");
        tvtest::WriteWholeFile(tmp / "b.xml2", "<table><q x=\"9\" y=\"9\" z=\"9\"/><p x=\"7\" y=\"8\" z=\"9\"/></table>");
        tvtest::WriteWholeFile(tmp / "empty.xml2", "<table><q x=\"9\" y=\"9\" z=\"9\"/></table>");
        tvtest::WriteWholeFile(tmp / "partial.xml2",
                               "<table><p x=\"1\" y=\"2\"/><p x=\"10\" y=\"11\" z=\"12\"/><p/></table>");
        // The tables sit in the temporary folder, mounted as a FileSystem location of group
        // scenepoints and initialised before each test.
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(tmp.path(), "FileSystem", "scenepoints");
        Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup("scenepoints");
    }

    static void ExpectPoint(const S_PositionPoint* p, float x, float y, float z)
    {
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->x, x);
        EXPECT_FLOAT_EQ(p->y, y);
        EXPECT_FLOAT_EQ(p->z, z);
    }

    tvtest::TempFolder tmp;
    // Declared after tmp, so it is destroyed before the folder holding its log.
    tvtest::HeadlessEngine engine{tmp / "log.txt"};
};

TEST_F(PositionRecordsTest, LoadingTwiceKeepsBothFilesInOrder)
{
    S_PositionRecord record;
    LoadPositionRecords(record, "a.xml", "scenepoints");
    EXPECT_EQ(record.fileName, "a.xml");
    LoadPositionRecords(record, "b.xml", "scenepoints");
    EXPECT_EQ(record.fileName, "b.xml");
    ASSERT_EQ(record.points.size(), 3u);
    ExpectPoint(record.points[0], 1, 2, 3);
    ExpectPoint(record.points[1], 4.5f, -5, 6);
    ExpectPoint(record.points[2], 7, 8, 9);

    FreePositionRecords(record);
    EXPECT_TRUE(record.points.empty());
    LoadPositionRecords(record, "b.xml", "scenepoints");
    ASSERT_EQ(record.points.size(), 1u);
}

TEST_F(PositionRecordsTest, MissingOrPointlessFilesChangeNoPoint)
{
    S_PositionRecord record;
    LoadPositionRecords(record, "a.xml", "scenepoints");
    LoadPositionRecords(record, "empty.xml", "scenepoints");
    LoadPositionRecords(record, "missing.xml", "scenepoints");
    EXPECT_EQ(record.fileName, "missing.xml");
    // empty.xml and missing.xml add nothing, so the two points of a.xml remain while fileName
    // follows the last request.
    EXPECT_EQ(record.points.size(), 2u);
}

TEST_F(PositionRecordsTest, PointsWithoutAllCoordinatesAreSkipped)
{
    S_PositionRecord record;
    LoadPositionRecords(record, "partial.xml", "scenepoints");
    ASSERT_EQ(record.points.size(), 1u);
    ExpectPoint(record.points[0], 10, 11, 12);
    EXPECT_NE(engine.LogText().find("without x, y and z"), std::string::npos);
}

} // namespace
