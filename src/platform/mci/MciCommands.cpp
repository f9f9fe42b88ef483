/*
 * Routes mciSendCommandA to a single replaceable object, created on first use.
 */
#include "MciCommands.h"

#include "MciRouter.h"

namespace mci {

namespace {

std::unique_ptr<MciCommands>& Current()
{
    static std::unique_ptr<MciCommands> current = std::make_unique<MciRouter>(nullptr);
    return current;
}

} // namespace

void UseMciCommands(std::unique_ptr<MciCommands> commands)
{
    // Destroys the previous object; commands must not be null, since CurrentMciCommands
    // dereferences it unchecked.
    Current() = std::move(commands);
}

MciCommands& CurrentMciCommands()
{
    return *Current();
}

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param)
{
    return CurrentMciCommands().send(device, message, flags, param);
}

} // namespace mci
