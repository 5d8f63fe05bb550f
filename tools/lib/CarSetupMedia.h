#pragma once
#include "tools/lib/SampleMedia.h"
#include "vehicles/CarSetup.h"
#include "vehicles/Tyres.h"

#include <string>
#include <vector>

namespace tooling {

// "Tyres.bin": "TR00", the tyre count, then per tyre its 8-byte name (longer
// names are cut), its curve count and its curves (the integer and the 25
// floats the file holds of each).
std::string WriteTyreTable(const std::vector<S_TyreEntry>& tyres);

// The 2924-byte car set-up record, every field at its offset; gaps are zero.
// Names longer than their field are cut (a 32-character wheel model fills
// its field with no terminator).
std::string WriteCarSetupRecord(const S_CarSetupRecord& record);

// The sample tyres: one per name of the sample tyre-name table, with grip
// that falls from road to snow.
std::vector<S_TyreEntry> SampleTyres();

// A plausible car: 1200 kg, five forward gears and a reverse, two axles of
// "wheel" models, rear-wheel drive.
S_CarSetupRecord SampleCarSetupRecord();

// Adds "Tyres.bin" and "wheel_particles.xml2" to table.dtf.
void AddCarSetupMedia(MediaBuilder& media);

} // namespace tooling
