#pragma once
// The plain value types of the component library: text, colours, rectangles, sets and the
// enumerations that stored descriptions name.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

namespace vcl {

/// Text as bytes in the locale's encoding (UTF-8); converted only where it meets Qt.
using AnsiString = std::string;

/// A colour: below 0x80000000 red in the low byte, then green, then blue; with the top bit set the
/// low byte names a system colour.
using TColor = std::int32_t;

constexpr TColor SystemColor(int index)
{
    return static_cast<TColor>(0x80000000u | static_cast<std::uint32_t>(index));
}

constexpr TColor clBackground = SystemColor(1);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

/// A rectangle by its edges; the media player's display rectangle carries width and height in
/// Right and Bottom.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    bool operator==(const TRect&) const = default;
};

/// A rectangle from its four values, in the order they are stored.
constexpr TRect Rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    return TRect{left, top, right, bottom};
}

/// A set of enumeration values (at most 32 of them), written [a, b] in descriptions.
template <class E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items)
    {
        for (E e : items)
            m_bits |= Bit(e);
    }

    /// Whether the set holds e.
    constexpr bool Contains(E e) const { return (m_bits & Bit(e)) != 0; }
    /// Adds e.
    constexpr TSet& Include(E e)
    {
        m_bits |= Bit(e);
        return *this;
    }
    /// Removes e.
    constexpr TSet& Exclude(E e)
    {
        m_bits &= ~Bit(e);
        return *this;
    }
    constexpr bool Empty() const { return m_bits == 0; }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr std::uint32_t Bit(E e) { return 1u << static_cast<unsigned>(e); }
    std::uint32_t m_bits = 0;
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable };
enum TPosition { poDesigned, poDefaultPosOnly };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TComboBoxStyle { csDropDown, csDropDownList };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TOpenOption { ofReadOnly, ofHideReadOnly, ofAllowMultiSelect, ofEnableSizing };
using TOpenOptions = TSet<TOpenOption>;
enum TMPModes { mpNotReady = 0, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
enum TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };
using TButtonSet = TSet<TMPBtnType>;
enum TMPDeviceTypes { dtAutoSelect, dtAVIVideo, dtCDAudio, dtDAT, dtDigitalVideo, dtMMMovie, dtOther,
    dtOverlay, dtScanner, dtSequencer, dtVCR, dtVideodisc, dtWaveAudio };
enum TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };

} // namespace vcl
