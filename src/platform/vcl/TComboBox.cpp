#include "TComboBox.h"

#include "Dispatch.h"
#include "PropertyTable.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QSignalBlocker>

namespace vcl {

namespace {

// Takes its style when first shown: an editable list makes a line edit, which lays out its text
// with the fonts at once; a list that is only chosen from needs neither before it paints.
class ComboWidget : public QComboBox {
public:
    void setStyle(TComboBoxStyle style)
    {
        m_style = style;
        if (m_shown)
            setEditable(style == csDropDown);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            setEditable(m_style == csDropDown);
        }
        return QComboBox::event(event);
    }

private:
    TComboBoxStyle m_style = csDropDown;
    bool m_shown = false;
};

} // namespace

/// The entries live in the Qt list; each keeps its bytes, the list shows them decoded.
class TComboBox::ItemList : public TStrings {
public:
    explicit ItemList(QComboBox* box) : m_box(box) {}

    std::int32_t Count() const override { return m_box->count(); }

    AnsiString operator[](std::int32_t index) const override
    {
        if (index < 0 || index >= Count())
            IndexError(index);
        // Reads the stored bytes, not the shown text, so an entry comes back unchanged even if
        // decoding altered what is displayed.
        return m_box->itemData(index).toByteArray().toStdString();
    }

    std::int32_t Add(const AnsiString& s) override
    {
        const QByteArray bytes(s.data(), static_cast<qsizetype>(s.size()));
        const int before = m_box->currentIndex();
        const QSignalBlocker block(m_box);
        m_box->addItem(QFile::decodeName(bytes), bytes);
        // Qt selects the first entry added to an empty list; the selection is the program's to set.
        if (m_box->currentIndex() != before)
            m_box->setCurrentIndex(before);
        return Count() - 1;
    }

    void Clear() override
    {
        const QSignalBlocker block(m_box);
        m_box->clear();
    }

private:
    // Not owned: ~TControl deletes the widget, after m_items is gone.
    QComboBox* m_box;
};

TComboBox::TComboBox(TComponent* AOwner)
    : TWinControl(AOwner, new ComboWidget)
{
    auto* box = static_cast<QComboBox*>(Widget());
    box->setMaxVisibleItems(8);
    box->setInsertPolicy(QComboBox::InsertAtBottom);
    m_items = std::make_unique<ItemList>(box);
    SetStyle(csDropDown);
    // The program's only list holds what it plays.
    SetAccessibleName("再生リスト");
    QObject::connect(box, &QComboBox::activated, box, [this](int) { Dispatch(OnSelect, this); });
}

TComboBox::~TComboBox() = default;

std::int32_t TComboBox::ItemIndex() const
{
    return static_cast<QComboBox*>(Widget())->currentIndex();
}

void TComboBox::SetItemIndex(std::int32_t index)
{
    auto* box = static_cast<QComboBox*>(Widget());
    const QSignalBlocker block(box);
    // With three entries, 3 and -5 both become -1, Qt's value for no selection.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void TComboBox::SetStyle(TComboBoxStyle style)
{
    m_style = style;
    static_cast<ComboWidget*>(Widget())->setStyle(style);
}

const PropertyTable& TComboBox::Properties()
{
    static const PropertyTable table = [] {
        PropertyTable t("TComboBox", &TWinControl::Properties());
        t.Enum("Style", &TComboBox::SetStyle,
               NamedValues<TComboBoxStyle>{{"csDropDown", csDropDown}, {"csDropDownList", csDropDownList}})
            .Integer("ItemHeight", &TComboBox::SetItemHeight)
            .Event("OnSelect", &TComboBox::OnSelect);
        return t;
    }();
    return table;
}

} // namespace vcl
