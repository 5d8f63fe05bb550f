#include "vehicles/VehicleBody.h"

#include "vehicles/Tyres.h"

C_VehicleBody::C_VehicleBody()
{
    if (g_TyreList.empty())
        g_TyreList.push_back(S_TyreEntry{"", {S_TyreCurve()}});
}

C_VehicleBody::~C_VehicleBody() = default;

S_Part* C_VehicleBody::CreatePart(C_Frame*, int, int)
{
    return new S_Part();
}

void C_VehicleBody::SetMassSetup(const S_MassSetup& mass)
{
    massSetup = mass;
    setupJournal.push_back("SetMassSetup");
}

bool C_VehicleBody::DefineWheel(int axle, const S_WheelRecord* wheel)
{
    setupJournal.push_back("DefineWheel(" + std::to_string(axle) + "," + (wheel ? wheel->model : "none") + ")");
    if (axle < 0 || size_t(axle) >= axles.size())
        return false;
    S_BodyAxle& a = axles[size_t(axle)];
    if (!wheel) {
        a.wheelModel.clear();
        a.wheelScale = 1.0f;
        a.wheelDefined = false;
        return true;
    }
    if (!BuildWheelPart(axle, *wheel))
        return false;
    a.wheelModel = wheel->model;
    a.wheelScale = wheel->scale;
    a.wheelDefined = true;
    return true;
}

bool C_VehicleBody::BuildWheelPart(int, const S_WheelRecord&)
{
    return true;
}

void C_VehicleBody::SetAxle(const S_AxleSetup& axleSetup, int axle)
{
    setupJournal.push_back("SetAxle(" + std::to_string(axle) + ")");
    if (axle >= 0 && axle < carsetup::kAxles)
        axleSetups[axle] = axleSetup;
}

void C_VehicleBody::SetDriveTrainSelector()
{
    setupJournal.push_back("SetDriveTrainSelector(" + std::to_string(driveTrainSelector) + ")");
    ++driveTrainRebuilds;
}

void C_VehicleBody::SetEffectsSetup(const S_EffectsSetup& effectsSetup)
{
    effects = effectsSetup;
    setupJournal.push_back("SetEffectsSetup");
}
