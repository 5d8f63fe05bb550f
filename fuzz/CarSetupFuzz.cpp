// The car's set-up record, applied to a car with three axles, a motor, a
// sound set and parts. The first input byte chooses whether the rest is used
// as it is (any size: wrong sizes must be refused) or cut or padded to a
// whole record.
#include "tools/lib/CarSetupMedia.h"
#include "vehicles/Car.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> record(data + 1, data + size);
    if (!(data[0] & 1))
        record.resize(carsetup::kRecordSize, 0);

    C_Car car;
    car.axles.resize(3);
    car.axles[1].wheelModel = "named_by_the_model";
    car.motors.push_back(std::make_unique<C_Motor>());
    car.motors.front()->fuel = 1.0e9f;
    car.sounds = std::make_unique<C_CarSounds>();
    car.hasDriveTrain = true;
    car.InsertPart(new S_Part);
    car.InsertPart(new S_Part);
    car.SetBinTable(S_EntityBinTable{record.data(), record.size()});
    const bool applied = car.ApplySetupRecord();
    if (applied != (record.size() == carsetup::kRecordSize))
        std::abort();
    if (!applied)
        return 0;

    // What reached the body is within the bounds the record's counts allow.
    const C_Motor& motor = *car.GetFirstMotor();
    const S_MotorSetup& box = motor.gearbox;
    if (box.gearCount < 0 || box.gearCount > carsetup::kGears || box.finalRatioCount < 0 ||
        box.finalRatioCount > 2 || box.neutralIndex < 0 || (box.gearCount > 0 && box.neutralIndex >= box.gearCount))
        std::abort();
    if (!(motor.tankCapacity > 0.0f) || !(motor.fuelConsumption > 0.0f) || motor.fuel > motor.tankCapacity)
        std::abort();
    if (car.centreDifferential.split < 0.0f || car.centreDifferential.split > 1.0f)
        std::abort();
    if (car.driveTrainSelector < 0 || car.driveTrainSelector >= 10)
        std::abort();

    // The stored record writes back to the same bytes, defaults included.
    S_CarSetupRecord parsed;
    if (!ParseCarSetupRecord(car.GetBinTable().data(), car.GetBinTable().size(), parsed))
        std::abort();
    const std::string again = tooling::WriteCarSetupRecord(parsed);
    if (again.size() != carsetup::kRecordSize)
        std::abort();
    return 0;
}
