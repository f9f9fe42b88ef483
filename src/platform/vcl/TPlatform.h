#pragma once
// The platform's lifetime: the Qt application, the application and screen objects, fonts, locale,
// Qt's translations, termination signals, and the end when Qt reports its display gone.

#include <memory>

class QApplication;
class QSocketNotifier;
class QTranslator;

namespace vcl {

/// Made once at the start of main; its destruction destroys the forms (their OnDestroy runs) and then
/// the Qt application.
class TPlatform {
public:
    TPlatform(int& argc, char** argv);
    ~TPlatform();
    TPlatform(const TPlatform&) = delete;
    TPlatform& operator=(const TPlatform&) = delete;

private:
    void InstallSignalHandlers();
    void RemoveSignalHandlers();
    void LoadQtTranslations();

    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<QSocketNotifier> m_signalNotifier;
    std::unique_ptr<QTranslator> m_qtTranslator; // Qt's own texts in the user's language
};

} // namespace vcl
