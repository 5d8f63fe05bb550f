/*
 * The body's set-up and running state. Each set-up call stores what it receives and appends its
 * name to setupJournal. BuildFromModel searches the model's frame tree for the BODY and AXLE
 * tokens, builds the parts through C_DeformObject, sorts them into per-kind lists by their first
 * visual's token, and makes the motor, the sound set and the wheel particles when they are
 * missing. ReleaseBody undoes this. The file also holds the wheel-particle table that all cars
 * share.
 */
#include "vehicles/VehicleBody.h"

#include "core/Log.h"
#include "core/Resources.h"
#include "scene/Frame.h"
#include "vehicles/PropTokens.h"
#include "vehicles/Tyres.h"

#include <tinyxml.h>

#include <memory>

C_VehicleBody::C_VehicleBody()
{
    // The default tyre is added only while the list is empty, so entry 0 is added once for all
    // bodies.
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
    // The journal entry is written before any check, so a rejected call still appears, for example
    // "DefineWheel(5,none)".
    setupJournal.push_back("DefineWheel(" + std::to_string(axle) + "," + (wheel ? wheel->model : "none") + ")");
    // The axle count comes from BuildFromModel, so every axle is rejected before a build.
    if (axle < 0 || size_t(axle) >= axles.size())
        return false;
    S_BodyAxle& a = axles[size_t(axle)];
    if (!wheel) {
        a.wheelModel.clear();
        a.wheelScale = 1.0f;
        a.wheelDefined = false;
        return true;
    }
    // The axle's fields change only after the part is built, so a failure keeps the previous
    // definition.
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
    // An axle out of range is journalled but has no effect.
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

// ---- Building and the running state -------------------------------------------------------------

namespace {
// The part kinds a part's first visual names, in the order of the body's per-kind lists.
const char* const kPartListTokens[PARTS_OTHERS] = {"DOOR", "WINDOW", "COVER", "BUMPER", "EXHAUST"};

std::vector<std::string> g_WheelParticleTable; // one surface name per row
size_t g_WheelParticleLoads = 0;
} // namespace

bool C_WheelParticles::TableEmpty()
{
    return g_WheelParticleTable.empty();
}

void C_WheelParticles::LoadTable()
{
    // The counter rises even when the file is missing, so TableLoads counts attempts to load the
    // table.
    ++g_WheelParticleLoads;
    g_WheelParticleTable.clear();
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument("table", "wheel_particles.xml", false));
    if (!document)
        return;
    ReadTable(document->RootElement());
}

void C_WheelParticles::ReadTable(const TiXmlElement* root)
{
    g_WheelParticleTable.clear();
    // Every child element becomes a row, whatever its tag; a null root leaves the table empty.
    for (const TiXmlElement* row = root ? root->FirstChildElement() : nullptr; row; row = row->NextSiblingElement()) {
        const char* name = row->Attribute("name");
        g_WheelParticleTable.emplace_back(name ? name : "");
    }
}

const std::vector<std::string>& C_WheelParticles::Table()
{
    return g_WheelParticleTable;
}

void C_WheelParticles::ClearTable()
{
    g_WheelParticleTable.clear();
    // Clearing also zeroes the load count.
    g_WheelParticleLoads = 0;
}

size_t C_WheelParticles::TableLoads()
{
    return g_WheelParticleLoads;
}

bool C_VehicleBody::BuildFromModel(C_Frame* model)
{
    setupJournal.push_back("BuildFromModel");
    if (!model)
        return false;
    std::vector<C_Frame*> found;
    // Only whether a frame carries exactly "BODY" matters; the list is reused for the axles.
    FindPropTokenInTree(model, &found, "BODY", false);
    if (found.empty()) {
        LogMessage("C_VehicleBody: model '%s' has no BODY frame", model->GetShortName().c_str());
        return false;
    }
    found.clear();
    // The trailing space is part of the prefix. There is one axle per matching frame, in tree
    // order: the model first, then children from the last one.
    FindPropTokenInTree(model, &found, "AXLE ", true);
    if (found.empty()) {
        LogMessage("C_VehicleBody: model '%s' has no axle", model->GetShortName().c_str());
        return false;
    }
    if (!CreateParts(model))
        return false;
    // The axles are sized only after the parts are built, so a failed CreateParts leaves the old
    // axles in place.
    axles.assign(found.size(), S_BodyAxle());

    for (auto& list : partLists)
        list.clear();
    // A part goes into the first kind whose exact token its first visual carries; the break keeps
    // it in one list at most. Parts matching no kind go into no list.
    for (size_t i = 0; i < m_parts.size(); ++i) {
        S_Part* part = RealPart(int(i));
        if (!part || !part->FirstVisual())
            continue;
        for (int kind = 0; kind < PARTS_OTHERS; ++kind)
            if (FindPropToken(part->FirstVisual(), kPartListTokens[kind], false)) {
                partLists[kind].push_back(int32_t(i));
                break;
            }
    }
    // The motor, sounds and particles are made only when missing, so a second build keeps the
    // existing ones.
    if (motors.empty())
        motors.push_back(std::make_unique<C_Motor>());
    if (!sounds)
        sounds = std::make_unique<C_CarSounds>();
    if (!wheelParticles)
        wheelParticles = std::make_unique<C_WheelParticles>();
    return true;
}

void C_VehicleBody::ReleaseBody()
{
    setupJournal.push_back("ReleaseBody");
    DestroyParts();
    for (auto& list : partLists)
        list.clear();
    axles.clear();
    motors.clear();
    sounds.reset();
    wheelParticles.reset();
}

void C_VehicleBody::ResetRuntimeState()
{
    setupJournal.push_back("ResetRuntimeState");
    controlFlags = 0;
    // The probe counts and vehicleFlags are not touched here.
    steering = throttle = brakePedal = handBrake = 0.0f;
    speed = forwardSpeed = 0.0f;
    for (int i = 0; i < 3; ++i)
        linearVelocity[i] = angularVelocity[i] = 0.0f;
    valueV = 0.0f;
    ratioValues[0] = ratioValues[1] = 0.0f;
    lowSpeedContact = false;
    lowSpeedValue = 0.0f;
}

void C_VehicleBody::RebuildWheelProbes()
{
    wheelProbesBuilt = wheelProbeCount;
    ++wheelProbeRebuilds;
}

void C_VehicleBody::SetLowSpeedContact(bool on, float value)
{
    // When the mode already matches, a new value is ignored as well.
    if (on == lowSpeedContact)
        return;
    lowSpeedContact = on;
    // Turning contact off also zeroes the value.
    lowSpeedValue = on ? value : 0.0f;
}

void C_VehicleBody::ResetMotorScale()
{
    if (C_Motor* motor = GetFirstMotor())
        motor->loadScale = 1.0f;
}

void C_VehicleBody::UpdateEffects(float)
{
    ++effectsUpdates;
}

void C_VehicleBody::SetPartsVisible(bool visible)
{
    partsVisible = visible;
    // Only real parts that have an actual visual are switched; partsVisible records the request
    // even so.
    for (S_Part* part : m_parts)
        if (part && part->IsRealPart())
            if (C_Frame* visual = part->ActualVisual())
                visual->SetVisible(visible);
}

void C_VehicleBody::BeginPlacement()
{
    setupJournal.push_back("BeginPlacement");
    placing = true;
}

void C_VehicleBody::EndPlacement()
{
    setupJournal.push_back("EndPlacement");
    // placing is cleared before each owner's transform is pushed to the body.
    placing = false;
    for (S_PartOwner* owner : m_owners)
        S_PartOwner::PushTransformToBody(owner);
}
