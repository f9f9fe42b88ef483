/*
 * Registers every entry of the included data table under its own name.
 */
#include "resources.h"

#include "vcl/Vcl.h"

#include "resources_data.inc"

void RegisterProgramResources()
{
    for (const auto& entry : program_resources::entries)
        vcl::RegisterResource(entry.name, entry.data, entry.size);
}
