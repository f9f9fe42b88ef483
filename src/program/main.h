#pragma once
// The main window: the playlist, playback, the placement of the picture and the desktop takeover.

#include "vcl/Vcl.h"

#include <cstdint>

class TForm1 : public vcl::TForm {
public:
    vcl::TPanel* Panel1 = nullptr;
    vcl::TComboBox* ComboBox1 = nullptr;
    vcl::TPanel* Panel2 = nullptr;
    vcl::TButton* Button1 = nullptr;
    vcl::TButton* Button2 = nullptr;
    vcl::TCheckBox* CheckBox1 = nullptr;
    vcl::TPanel* Panel3 = nullptr;
    vcl::TOpenDialog* OpenDialog1 = nullptr;
    vcl::TMediaPlayer* MediaPlayer1 = nullptr;
    vcl::TSpeedButton* SpeedButton1 = nullptr;

    void FormCreate(vcl::TObject* Sender);
    void FormDestroy(vcl::TObject* Sender);
    void Button1Click(vcl::TObject* Sender);
    void Button2Click(vcl::TObject* Sender);
    void CheckBox1Click(vcl::TObject* Sender);
    void ComboBox1Select(vcl::TObject* Sender);
    void Panel3Resize(vcl::TObject* Sender);
    void MediaPlayer1Notify(vcl::TObject* Sender);
    void SpeedButton1Click(vcl::TObject* Sender);

    explicit TForm1(vcl::TComponent* AOwner);

    /// Starts as the command line asks: "壁紙ビデオ" unticked for --window, and the files it named
    /// added as the dialog's are, once the window shows.
    void OpenParams();

    /// The stored description's name, the fields and handlers it binds by name, and the form's own
    /// variables and routines by name.
    static const vcl::TFormClass& FormClass();

private:
    bool HasVideo = false;
    std::int32_t VideoWidth = 0;
    std::int32_t VideoHeight = 0;
    bool DesktopTaken = false;
    vcl::AnsiString SavedWallpaper;
    vcl::TColor SavedDesktopColor = 0;

    void AddFiles(const vcl::TStrings& Files);
    void PlayItem(std::int32_t Index);
    void TakeOverDesktop();
    void RestoreDesktop();
};

extern TForm1* Form1;
