#include "TPlatform.h"

#include "Logging.h"
#include "TApplication.h"
#include "TScreen.h"
#include "Deadline.h"

#include "lifetime/DisplayLoss.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vcl {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};
struct sigaction previousActions[std::size(handledSignals)];

void OnSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

AnsiString TitleFrom(int argc, char** argv)
{
    if (argc < 1 || !argv[0])
        return {};
    const std::string path = argv[0];
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

QtMessageHandler previousMessageHandler = nullptr;

// Qt's platforms end the process themselves when their connection to the display breaks (exit or
// _exit with status 1, or an abort, from whichever of their threads noticed), each right after
// saying so: the saying is the moment left to end as a lost display ends.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("The X11 connection broke")))
        lifetime::EndForLostDisplay("the X server");
    if (text.startsWith(QLatin1String("The Wayland connection broke")))
        lifetime::EndForLostDisplay("the Wayland compositor");
    if (previousMessageHandler)
        previousMessageHandler(type, context, text);
}

void MapJapaneseFonts()
{
    const QStringList gothics = {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "VL PGothic", "TakaoPGothic"};
    const QStringList fixedGothics = {"IPAGothic", "IPAPGothic", "Noto Sans Mono CJK JP", "VL Gothic", "TakaoGothic"};
    QFont::insertSubstitutions(QString::fromUtf8("ＭＳ Ｐゴシック"), gothics);
    QFont::insertSubstitutions(QString::fromUtf8("ＭＳ ゴシック"), fixedGothics);
    qCInfo(lcVcl).noquote() << "font for ＭＳ Ｐゴシック:" << QFontInfo(QFont(QString::fromUtf8("ＭＳ Ｐゴシック"))).family();
}

} // namespace

TPlatform::TPlatform(int& argc, char** argv)
{
    // Only windows that ask for a handle become native; their siblings stay Qt's own.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    previousMessageHandler = qInstallMessageHandler(OnQtMessage);
    m_app = std::make_unique<QApplication>(argc, argv);
    // Qt sets the locale from the environment; the media library needs C number formats.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    MapJapaneseFonts();
    LoadQtTranslations();
    Application = new TApplication(TitleFrom(argc, argv));
    Screen = new TScreen;
    InstallSignalHandlers();
}

void TPlatform::LoadQtTranslations()
{
    // Qt's own texts (the file dialog's buttons, labels and messages) in the user's language, as
    // Qt reads it from the environment (LC_ALL, LC_MESSAGES, LANG; LANGUAGE for the order).
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QLocale::system(), "qtbase", "_", folder)) {
        QCoreApplication::installTranslator(translator.get());
        m_qtTranslator = std::move(translator);
        qCInfo(lcVcl).noquote() << "Qt's texts from" << m_qtTranslator->filePath();
    } else {
        qCInfo(lcVcl).noquote() << "Qt's texts untranslated: no qtbase catalogue for" << QLocale::system().uiLanguages().join(", ")
                                << "in" << folder;
    }
}

TPlatform::~TPlatform()
{
    RemoveSignalHandlers();
    TApplication* application = Application;
    application->Free();
    Application = nullptr;
    delete Screen;
    Screen = nullptr;
    m_qtTranslator.reset();
    // Qt 6.4's Wayland display can hang for good at the very end of the toolkit's teardown: it
    // stops its event thread, which may be waiting in wl_display_read_events for a read no one
    // completes (seen in 6 of 300 closes soon after the start). Everything of ours has gone by
    // then (the post routines run first), so a teardown that does not return ends the process.
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        WithDeadline(std::chrono::seconds(3), [this] { m_app.reset(); });
    else
        m_app.reset();
    qInstallMessageHandler(previousMessageHandler);
}


void TPlatform::InstallSignalHandlers()
{
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(m_signalNotifier.get(), &QSocketNotifier::activated, [] {
        char bytes[16];
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // As if the user closed the main window: the ordinary way out, with every OnDestroy.
        if (!Application)
            return;
        if (TForm* main = Application->MainForm())
            main->Close();
        else
            Application->Terminate();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        sigaction(handledSignals[i], &action, &previousActions[i]);
}

void TPlatform::RemoveSignalHandlers()
{
    if (signalPipe[0] < 0)
        return;
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        sigaction(handledSignals[i], &previousActions[i], nullptr);
    m_signalNotifier.reset();
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

} // namespace vcl
