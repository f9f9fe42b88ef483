#include "TSpeedButton.h"

#include "Dispatch.h"
#include "PropertyTable.h"
#include "QtBridge.h"
#include "Resources.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QToolButton>

#include <cmath>

namespace vcl {

TSpeedButton::TSpeedButton(TComponent* AOwner)
    : TControl(AOwner, new QToolButton)
{
    auto* button = static_cast<QToolButton*>(Widget());
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A picture says nothing to a screen reader; the program's one picture button toggles playing.
    SetAccessibleName("再生/一時停止");
    // The button is also the context object, so the connection ends with the widget and the
    // captured this is not used after it.
    QObject::connect(button, &QToolButton::clicked, button, [this] { Dispatch(OnClick, this); });
}

void TSpeedButton::SetFlat(bool flat)
{
    m_flat = flat;
    static_cast<QToolButton*>(Widget())->setAutoRaise(flat);
}

void TSpeedButton::SetGlyph(const AnsiString& resourceName)
{
    const auto data = FindResource(resourceName);
    if (!data)
        throw Exception("Resource " + resourceName + " not found");
    // A glyph is a bitmap, which Qt reads without a plugin; any other picture as the reader guesses.
    QImage image = qt::Picture(*data, "bmp");
    if (image.isNull())
        image = QImage::fromData(reinterpret_cast<const uchar*>(data->data()), static_cast<int>(data->size()));
    if (image.isNull())
        throw Exception("Resource " + resourceName + " is not a bitmap");
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    // On scaled screens the bitmap is enlarged by whole pixels, square by square, instead of being
    // smoothed into a blur; Qt takes the copy that matches the screen.
    QIcon icon(QPixmap::fromImage(image));
    const int largest = static_cast<int>(std::ceil(qGuiApp->devicePixelRatio()));
    for (int scale = 2; scale <= largest; ++scale) {
        QPixmap enlarged = QPixmap::fromImage(image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        enlarged.setDevicePixelRatio(scale);
        icon.addPixmap(enlarged);
    }
    auto* button = static_cast<QToolButton*>(Widget());
    button->setIconSize(image.size());
    button->setIcon(icon);
}

void TSpeedButton::CaptionChanged()
{
    static_cast<QToolButton*>(Widget())->setText(qt::Text(Caption()));
}

const PropertyTable& TSpeedButton::Properties()
{
    // Built on the first call and shared afterwards; names not found here can be looked up in
    // TControl's table.
    static const PropertyTable table = [] {
        PropertyTable t("TSpeedButton", &TControl::Properties());
        t.Boolean("Flat", &TSpeedButton::SetFlat)
            .String("Glyph", &TSpeedButton::SetGlyph)
            .Event("OnClick", &TSpeedButton::OnClick);
        return t;
    }();
    return table;
}

} // namespace vcl
