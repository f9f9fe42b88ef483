/*
 * Plays a list of files and puts the picture either in the form's own panel or, as wallpaper, in
 * Form2. PlayItem is where playback starts: it opens the file, records the picture's size, runs
 * the checkbox's handler to choose the place, then plays. The player's notification at the end of
 * a clip leads back into PlayItem with the next entry. DesktopTaken pairs the takeover with its
 * undoing, so the user's wallpaper and colour are saved once and put back once.
 */
#include "main.h"

#include "sub.h"

#include <limits>

// The placement truncates products and quotients of a rounded ratio, so another precision could
// move an edge by a pixel.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the placement needs 80-bit extended precision");

TForm1* Form1 = nullptr;

namespace {

constexpr vcl::TColor KeyColor = 0x00100010;

} // namespace

TForm1::TForm1(vcl::TComponent* AOwner)
    : vcl::TForm(AOwner)
{
    InitForm(FormClass());
}

const vcl::TFormClass& TForm1::FormClass()
{
    // Built on the first call and shared afterwards. The strings are what the stored description
    // binds by, so they must change together with it.
    static const vcl::TFormClass formClass = vcl::TFormClass::Of<TForm1>("TForm1")
        .Field("Panel1", &TForm1::Panel1)
        .Field("ComboBox1", &TForm1::ComboBox1)
        .Field("Panel2", &TForm1::Panel2)
        .Field("Button1", &TForm1::Button1)
        .Field("Button2", &TForm1::Button2)
        .Field("CheckBox1", &TForm1::CheckBox1)
        .Field("Panel3", &TForm1::Panel3)
        .Field("OpenDialog1", &TForm1::OpenDialog1)
        .Field("MediaPlayer1", &TForm1::MediaPlayer1)
        .Field("SpeedButton1", &TForm1::SpeedButton1)
        .Method("FormCreate", &TForm1::FormCreate)
        .Method("FormDestroy", &TForm1::FormDestroy)
        .Method("Button1Click", &TForm1::Button1Click)
        .Method("Button2Click", &TForm1::Button2Click)
        .Method("CheckBox1Click", &TForm1::CheckBox1Click)
        .Method("ComboBox1Select", &TForm1::ComboBox1Select)
        .Method("Panel3Resize", &TForm1::Panel3Resize)
        .Method("MediaPlayer1Notify", &TForm1::MediaPlayer1Notify)
        .Method("SpeedButton1Click", &TForm1::SpeedButton1Click)
        .Variable("HasVideo", &TForm1::HasVideo)
        .Variable("VideoWidth", &TForm1::VideoWidth)
        .Variable("VideoHeight", &TForm1::VideoHeight)
        .Variable("DesktopTaken", &TForm1::DesktopTaken)
        .Variable("SavedWallpaper", &TForm1::SavedWallpaper)
        .Variable("SavedDesktopColor", &TForm1::SavedDesktopColor)
        .Routine("TakeOverDesktop", &TForm1::TakeOverDesktop)
        .Routine("RestoreDesktop", &TForm1::RestoreDesktop);
    return formClass;
}

void TForm1::FormCreate(vcl::TObject*)
{
    Form2 = new TForm2(this);
    Form2->SetBorderStyle(vcl::bsNone);
    Form2->SetBounds(0, 0, 0, 0);
    Panel3->SetAlign(vcl::alClient);
    // The two saved values below mean nothing until TakeOverDesktop fills them; this flag keeps
    // RestoreDesktop from using them.
    DesktopTaken = false;
    SavedWallpaper = "";
    SavedDesktopColor = vcl::clBackground;
}

void TForm1::FormDestroy(vcl::TObject*)
{
    RestoreDesktop();
}

void TForm1::OpenParams()
{
    // Unticked before any file is added, so that the first PlayItem already chooses the panel and
    // leaves the desktop alone.
    if (vcl::FindCmdLineSwitch("window"))
        CheckBox1->SetChecked(false);
    // Once the window shows, so that an error about a file shows above it, as the dialog's would.
    if (vcl::ParamFiles().Count() > 0)
        vcl::Application->Queue([this] { AddFiles(vcl::ParamFiles()); });
}

void TForm1::Button1Click(vcl::TObject*)
{
    if (!OpenDialog1->Execute())
        return;
    AddFiles(OpenDialog1->Files());
}

void TForm1::Button2Click(vcl::TObject*)
{
    ComboBox1->Items().Clear();
}

// Runs on a click and again for each file PlayItem opens. A file without a picture takes the lower
// path even when the box is ticked, which gives the desktop back.
void TForm1::CheckBox1Click(vcl::TObject*)
{
    if (HasVideo && CheckBox1->Checked()) {
        TakeOverDesktop();
        MediaPlayer1->SetDisplay(Form2);
        const std::int32_t W = vcl::Screen->WorkAreaWidth();
        const std::int32_t H = vcl::Screen->WorkAreaHeight();
        // HasVideo guarantees that both sizes are positive, so neither this division nor the one
        // by R meets a zero.
        const long double R = static_cast<long double>(VideoHeight) / static_cast<long double>(VideoWidth);
        std::int32_t w = W;
        // Covers the work area and keeps the proportions: full width first, full height if that
        // falls short. On 1920x1040, a 640x480 picture becomes 1920x1440; a 1280x640 one would be
        // 960 high, so it becomes 2080x1040.
        std::int32_t h = vcl::RangeChecked<std::int32_t>(vcl::Trunc(W * R));
        if (h < H) {
            h = H;
            w = vcl::RangeChecked<std::int32_t>(vcl::Trunc(H / R));
        }
        // Centres the overhang, so offsets are zero or negative: a width of 2080 on 1920 gives x =
        // -80.
        const std::int32_t x = vcl::CheckedSub(W, w) / 2;
        const std::int32_t y = vcl::CheckedSub(H, h) / 2;
        // The last two values are width and height, not the right and bottom edges.
        MediaPlayer1->SetDisplayRect(vcl::Rect(x, y, w, h));
        return;
    }

    RestoreDesktop();
    MediaPlayer1->SetDisplay(Panel3);
    if (HasVideo) {
        const long double R = static_cast<long double>(VideoHeight) / static_cast<long double>(VideoWidth);
        // Fits the window's height to the picture at the panel's present width: 400 wide with a
        // 640x480 picture gives 300, plus the heights of the two other panels.
        const std::int64_t T = vcl::Trunc(Panel3->ClientWidth() * R);
        std::int64_t sum = vcl::CheckedAdd(T, static_cast<std::int64_t>(Panel1->Height()));
        sum = vcl::CheckedAdd(sum, static_cast<std::int64_t>(Panel2->Height()));
        SetClientHeight(vcl::RangeChecked<std::int32_t>(sum));
    }
    // Called directly, because an unchanged height need not bring a resize event.
    Panel3Resize(nullptr);
}

void TForm1::ComboBox1Select(vcl::TObject*)
{
    PlayItem(ComboBox1->ItemIndex());
}

void TForm1::Panel3Resize(vcl::TObject*)
{
    // While the box is ticked the rectangle is CheckBox1Click's; the panel's size would overwrite
    // the wallpaper placement.
    if (CheckBox1->Checked())
        return;
    MediaPlayer1->SetDisplayRect(vcl::Rect(0, 0, Panel3->ClientWidth(), Panel3->ClientHeight()));
}

void TForm1::MediaPlayer1Notify(vcl::TObject*)
{
    const std::int32_t P = MediaPlayer1->Position();
    const std::int32_t L = MediaPlayer1->Length();
    // Only a position at the very end moves on; other notifications are ignored.
    if (P != L)
        return;
    // Wraps round: with three entries, index 2 gives 3 and so 0. A single entry repeats itself.
    std::int32_t K = vcl::CheckedAdd(ComboBox1->ItemIndex(), 1);
    if (K >= ComboBox1->Items().Count())
        K = 0;
    PlayItem(K);
}

void TForm1::SpeedButton1Click(vcl::TObject*)
{
    if (MediaPlayer1->Mode() == vcl::mpPlaying)
        MediaPlayer1->Pause();
    else
        MediaPlayer1->Play();
}

void TForm1::AddFiles(const vcl::TStrings& Files)
{
    // The count before adding is the index of the first new entry, the one that plays.
    const std::int32_t N = ComboBox1->Items().Count();
    for (std::int32_t i = 0; i < Files.Count(); ++i)
        ComboBox1->Items().Add(Files[i]);
    PlayItem(N);
}

void TForm1::PlayItem(std::int32_t Index)
{
    ComboBox1->SetItemIndex(Index);
    // Read back rather than trusting Index: no selection gives an empty name instead of a lookup
    // at -1.
    const std::int32_t selected = ComboBox1->ItemIndex();
    const vcl::AnsiString path = selected >= 0 ? ComboBox1->Items()[selected] : vcl::AnsiString();
    MediaPlayer1->SetFileName(path);
    MediaPlayer1->Open();
    // Must follow Open and precede the handler below, which places the picture by these values.
    VideoWidth = MediaPlayer1->DisplayRect().Right;
    VideoHeight = MediaPlayer1->DisplayRect().Bottom;
    HasVideo = VideoWidth > 0 && VideoHeight > 0;
    CheckBox1->OnClick(nullptr);
    MediaPlayer1->Play();
}

void TForm1::TakeOverDesktop()
{
    // A second takeover would save the key colour and the empty wallpaper as if they were the
    // user's.
    if (DesktopTaken)
        return;
    SavedWallpaper = GetWallpaper();
    SavedDesktopColor = vcl::RangeChecked<vcl::TColor>(GetDesktopColor());
    SetWallpaper("");
    SetDesktopColor(vcl::RangeChecked<std::uint32_t>(KeyColor));
    DesktopTaken = true;
}

void TForm1::RestoreDesktop()
{
    if (!DesktopTaken)
        return;
    SetWallpaper(SavedWallpaper);
    SetDesktopColor(vcl::RangeChecked<std::uint32_t>(SavedDesktopColor));
    // Makes a later call, such as FormDestroy's after an untick, do nothing.
    DesktopTaken = false;
}
