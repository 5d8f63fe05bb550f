// The car's set-up record from its ".bin" table, through the entity-class
// registry and the model cache, applied to the car.
#include "scene/Entity.h"
#include "scene/Model.h"
#include "scene/OsmFixture.h"
#include "tools/lib/CarSetupMedia.h"
#include "vehicles/Car.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class CarRecordLoad : public tvtest::OsmFixture {
protected:
    void SetUp() override
    {
        OsmFixture::SetUp();
        std::filesystem::create_directories(tmp / "tables");
        WritePackage("jeep.mdl", {{"jeep.OSM", "<model><entities><entity name=\"body\" filename=\"jeep.mesh\"/>"
                                               "</entities></model>"},
                                  {"jeep.mesh", Box("jeep.mesh")}});
        // The model is loaded here, before the test registers the "table" folder, so the model
        // cache already holds "jeep" when the test's bin-table lookups ask for it; Load must
        // return 0 and the fixture releases its own reference at once.
        auto* model = new C_Model();
        ASSERT_EQ(model->Load("jeep"), 0);
        model->Release();
        // With the package and model in place, the entity tables are loaded with a null argument
        // so the class registry is ready before any car asks for a bin table.
        LoadEntityTables(nullptr);
    }
};

TEST_F(CarRecordLoad, RecordFromTheBinTableReachesTheBody)
{
    S_CarSetupRecord record = tooling::SampleCarSetupRecord();
    record.mass = 1650.0f;
    // A record that differs from the sample only in its mass of 1650 goes to tables/jeep.bin, so
    // reading 1650 back proves the body took its values from this file and not from the sample.
    tvtest::WriteWholeFile(tmp / "tables/jeep.bin", tooling::WriteCarSetupRecord(record));
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(tmp / "tables", "FileSystem", "table");

    C_Car first, second;
    // Two axles and a motor give ApplySetupRecord wheels and a gearbox to fill; the seven gears
    // checked below come from the sample record.
    first.axles.resize(2);
    first.motors.push_back(std::make_unique<C_Motor>());
    LoadEntityBinTable(&first, "jeep");
    ASSERT_TRUE(first.HasBinTable());
    ASSERT_EQ(first.GetBinTable().size(), carsetup::kRecordSize);
    ASSERT_TRUE(first.ApplySetupRecord());
    EXPECT_EQ(first.massSetup.mass, 1650.0f);
    EXPECT_EQ(first.GetFirstMotor()->gearbox.gearCount, 7);

    // The cached record is not changed by the first car's defaults.
    LoadEntityBinTable(&second, "JEEP");
    ASSERT_TRUE(second.HasBinTable());
    size_t size = 0;
    const uint8_t* cached = C_ModelManager::Instance().GetBinTable("jeep", &size);
    ASSERT_EQ(size, carsetup::kRecordSize);
    // The cache must still hold exactly the bytes written to disk, even though the first car wrote
    // defaults into its own record when it applied it.
    EXPECT_EQ(std::string(cached, cached + size), tooling::WriteCarSetupRecord(record));
    EXPECT_NE(first.GetBinTable(), second.GetBinTable()); // the first one holds its defaults
}

} // namespace
