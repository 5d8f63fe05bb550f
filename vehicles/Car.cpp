#include "vehicles/Car.h"

#include "core/Log.h"
#include "core/Resources.h"

#include <algorithm>
#include <cstring>

using namespace carsetup;

C_Car::C_Car()
{
    m_kind = ENTITY_CAR;
}

bool C_Car::SetBinTable(const S_EntityBinTable& table)
{
    m_hasBinRecord = table.bytes != nullptr;
    if (m_hasBinRecord)
        m_binRecord.assign(table.bytes, table.bytes + table.size);
    else
        m_binRecord.clear();
    return true;
}

bool C_Car::ApplySetupRecord()
{
    S_CarSetupRecord parsed;
    const S_CarSetupRecord* record = nullptr;
    if (m_hasBinRecord && ParseCarSetupRecord(m_binRecord.data(), m_binRecord.size(), parsed))
        record = &parsed;

    if (record)
        SetMassSetup(MakeMassSetup(*record));

    // Wheels the model did not name get the record's wheel model, or the
    // plain "wheel" without a record.
    for (int a = int(axles.size()) - 1; a >= 0; --a) {
        if (!axles[size_t(a)].wheelModel.empty())
            continue;
        const S_WheelRecord wheel = MakeWheelRecord(record, a);
        DefineWheel(a, nullptr);
        if (!DefineWheel(a, &wheel))
            return false;
    }
    if (!record)
        return false;

    SetMotorSetup(MakeMotorValues(*record));
    SetGearbox(MakeGearbox(*record));

    for (int i = 0; i < kAngles; ++i)
        angles[i] = record->angles[i] * kDegreesToRadians;
    setupJournal.push_back("SetAngles");

    for (int d = kDifferentials - 1; d >= 0; --d)
        SetDifferential(d, MakeDifferential(*record, d));
    for (int a = kAxles - 1; a >= 0; --a)
        SetAxle(MakeAxleSetup(*record, a), a);

    // Selectors 10 and up keep the model's drive train; a negative one names
    // no drive train at all.
    const int selector = record->driveTrainSelector;
    if (selector < 0)
        LogMessage("C_Car set-up record: drive-train selector %d ignored", selector);
    else if (selector < 10 && hasDriveTrain && selector != driveTrainSelector) {
        driveTrainSelector = selector;
        SetDriveTrainSelector();
    }

    SetCentreDifferential(MakeCentreDifferential(*record));
    SetFuelSetup(FuelConsumptionOf(*record), TankCapacityOf(*record));

    setup = MakeBodySetup(*record);
    vehicleFlags = MakeVehicleFlags(*record, vehicleFlags);
    setupJournal.push_back("SetBodySetup");

    // The defaults go back into the car's record as well.
    WriteBackSoundDefaults(m_binRecord.data() + kSoundBlock);
    WriteBackSoundDefaults(parsed.sounds);
    if (sounds) {
        sounds->Configure(parsed.sounds, kSoundBlockSize);
        setupJournal.push_back("ConfigureSounds");
    }
    S_EffectsSetup effectsSetup;
    std::memcpy(effectsSetup.words, record->effects, sizeof effectsSetup.words);
    SetEffectsSetup(effectsSetup);

    S_PartSettings partDefaults;
    MakePartDefaults(*record, partDefaults);
    for (int i = int(m_parts.size()) - 1; i >= 0; --i)
        if (S_Part* part = RealPart(i)) {
            part->ApplyDefaults(&partDefaults);
            setupJournal.push_back("ApplyDefaults(" + std::to_string(i) + ")");
        }
    return true;
}

void C_Car::LoadTyreTable()
{
    S_ResourceStream* holder = C_TyreTable::Open();
    if (!holder)
        return;
    std::vector<S_TyreEntry> tyres;
    if (holder->stream && ReadTyreTable(*holder->stream, tyres))
        for (S_TyreEntry& tyre : tyres)
            AddTyre(std::move(tyre));
    CloseResourceStream(holder);
}

void C_Car::AddTyre(S_TyreEntry tyre)
{
    g_TyreList.push_back(std::move(tyre));
}

size_t C_Car::GetTyreCount()
{
    return g_TyreList.size();
}

bool C_Car::SetMotorSetup(const S_MotorValues& values)
{
    setupJournal.push_back("SetMotorSetup");
    C_Motor* motor = GetFirstMotor();
    if (!motor)
        return false;
    motor->values = values;
    return true;
}

bool C_Car::SetGearbox(const S_MotorSetup& gearbox)
{
    setupJournal.push_back("SetGearbox");
    C_Motor* motor = GetFirstMotor();
    if (!motor)
        return false;
    motor->gearbox = gearbox;
    return true;
}

bool C_Car::SetFuelSetup(float consumption, float capacity)
{
    setupJournal.push_back("SetFuelSetup");
    C_Motor* motor = GetFirstMotor();
    if (!motor)
        return false;
    motor->fuelConsumption = consumption;
    motor->tankCapacity = capacity;
    motor->fuel = std::min(motor->fuel, capacity);
    return true;
}

void C_Car::SetDifferential(int index, const S_DifferentialSetup& differential)
{
    setupJournal.push_back("SetDifferential(" + std::to_string(index) + ")");
    if (index < 0 || index >= kDifferentials)
        return;
    S_DifferentialSetup& d = differentials[index];
    d = differential;
    if (d.lock)
        d.split = 0.5f; // a locked differential turns both sides alike
}

void C_Car::SetCentreDifferential(const S_CentreDifferentialSetup& differential)
{
    setupJournal.push_back("SetCentreDifferential");
    centreDifferential = differential;
    centreDifferential.split = std::clamp(differential.split, 0.0f, 1.0f);
}
