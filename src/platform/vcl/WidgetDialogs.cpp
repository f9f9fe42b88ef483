#include "WidgetDialogs.h"

#include "QtBridge.h"
#include "TOpenDialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace vcl {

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
    if (shown.exec() != QDialog::Accepted)
        return false;
    for (const QString& path : shown.selectedFiles())
        files.push_back(QFile::encodeName(path).toStdString());
    return true;
}

} // namespace vcl
