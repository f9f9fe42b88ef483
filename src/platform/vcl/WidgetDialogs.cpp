#include "WidgetDialogs.h"

#include "Logging.h"
#include "QtBridge.h"
#include "TOpenDialog.h"

#include "launch/DialogFolder.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace vcl {

namespace {

void RememberFolderOf(const std::vector<AnsiString>& files)
{
    if (files.empty())
        return;
    const QString folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(files.front()))).absolutePath();
    try {
        launch::DialogFolder::Write(QFile::encodeName(folder).toStdString());
    } catch (const std::exception& e) {
        // The next dialog opens in the working folder then, as it always did.
        qCInfo(lcVcl, "the file dialog's folder is not kept: %s", e.what());
    }
}

} // namespace

void WidgetDialogs::ShowError(const AnsiString& caption, const AnsiString& text)
{
    QMessageBox box(QMessageBox::Critical, qt::Text(caption), qt::Text(text), QMessageBox::Ok);
    box.exec();
}

bool WidgetDialogs::ChooseFiles(const TOpenDialog& dialog, std::vector<AnsiString>& files)
{
    QFileDialog shown(QApplication::activeWindow());
    shown.setOption(QFileDialog::DontUseNativeDialog);
    // Show the classic text alone; the pattern we append for Qt stays hidden.
    shown.setOption(QFileDialog::HideNameFilterDetails);
    shown.setAcceptMode(QFileDialog::AcceptOpen);
    shown.setFileMode(dialog.Options().Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                                    : QFileDialog::ExistingFile);
    QStringList filters;
    for (const AnsiString& f : TOpenDialog::NameFilters(dialog.Filter()))
        filters << qt::Text(f);
    if (!filters.isEmpty())
        shown.setNameFilters(filters);
    shown.setSizeGripEnabled(dialog.Options().Contains(ofEnableSizing));
    // The folder the last files came from, as the system's own dialog remembers it; without a
    // record of it, the working folder.
    if (const std::optional<std::string> folder = launch::DialogFolder::Read())
        shown.setDirectory(QFile::decodeName(QByteArray::fromStdString(*folder)));
    if (shown.exec() != QDialog::Accepted)
        return false;
    for (const QString& path : shown.selectedFiles())
        files.push_back(QFile::encodeName(path).toStdString());
    RememberFolderOf(files);
    return true;
}

} // namespace vcl
