#pragma once
// Drop-down lists.

#include "TStrings.h"
#include "TWinControl.h"

#include <cstdint>
#include <memory>

namespace vcl {

/// A drop-down list, unsorted, eight lines high when open. OnSelect fires on every choice the user
/// makes, never when the program sets ItemIndex.
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;

    /// The entries.
    TStrings& Items() { return *m_items; }
    /// The selected entry, -1 for none.
    std::int32_t ItemIndex() const;
    /// Selects the entry; an index outside the list selects nothing.
    void SetItemIndex(std::int32_t index);

    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle style);
    std::int32_t ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(std::int32_t height) { m_itemHeight = height; }
    bool TakesFocus() const override { return true; }

    /// Fires when the user chooses an entry.
    TNotifyEvent OnSelect;

    static const PropertyTable& Properties();

private:
    class ItemList;
    std::unique_ptr<TStrings> m_items;
    TComboBoxStyle m_style = csDropDown;
    std::int32_t m_itemHeight = 13;
};

} // namespace vcl
