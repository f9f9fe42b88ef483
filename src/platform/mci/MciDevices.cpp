#include "MciDevices.h"

#include "MciRouter.h"
#include "MpvDevices.h"

#include <QCoreApplication>

namespace mci {

namespace {

// Devices hold X connections and Qt objects: close them while the application still exists.
void CloseAllDevices()
{
    MciRouter::instance().closeAll();
}

} // namespace

void UseMpvDevices()
{
    MciRouter::instance().useFactory(std::make_unique<MpvDevices>());
    qAddPostRoutine(CloseAllDevices);
}

} // namespace mci
