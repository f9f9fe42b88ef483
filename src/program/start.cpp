// The program's start: the command line, the platform's backends, then the application object, the
// main window and the message loop.

#include "main.h"
#include "resources.h"

#include "mci/devices/MciDevices.h"
#include "user32/DesktopBackend.h"
#include "user32/session/Desktops.h"
#include "vcl/Vcl.h"

int main(int argc, char* argv[])
{
    // The command line first: help, the version, the autostart entry and a mistake need no display
    // and end the program here.
    vcl::ReadCommandLine(argc, argv);
    // The backends, each chosen once from what the session offers: the window system (before the
    // toolkit starts), the desktop settings, and the media devices with their video and picture
    // output (in the log).
    vcl::UseSessionDisplay();
    vcl::TPlatform platform(argc, argv);
    user32::UseSessionDesktop(user32::DesktopMade::WhenNeeded);
    mci::UseMpvDevices(vcl::FindCmdLineSwitch("primary-only") ? mci::PictureMonitors::PrimaryOnly
                                                              : mci::PictureMonitors::Every);
    RegisterProgramResources();

    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    // The desktop is made once the window shows (its own connection to the display, a takeover
    // that an earlier run left undone), or before that by the first call that needs it.
    vcl::Application->Queue([] { user32::CurrentDesktopBackend(); });
    if (Form1)
        Form1->OpenParams();
    vcl::Application->Run();
    return 0;
}
