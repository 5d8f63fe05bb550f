/*
 * Each loader, as shown, only writes its own name to the log.
 */
#include "vehicles/Cars.h"

#include "core/Log.h"

void C_Cars::LoadCarSetup()
{
    LogMessage("C_Cars::LoadCarSetup()");
}

void C_Cars::LoadTuning()
{
    LogMessage("C_Cars::LoadTuning()");
}
