#pragma once
// For tests: what a user does, done through the widgets' own event paths, and the widgets
// behind controls.

#include <cstdint>

class QWidget;

namespace vcl {
class TButton;
class TCheckBox;
class TComboBox;
class TControl;
class TSpeedButton;
} // namespace vcl

namespace vcl::test {

/// The Qt widget that shows control.
QWidget* WidgetOf(const TControl& control);

/// A left mouse press and release in the middle of the button.
void UserClick(TButton& button);
/// A left mouse press and release in the middle of the button.
void UserClick(TSpeedButton& button);
/// A left mouse press and release on the box's indicator.
void UserClick(TCheckBox& box);
/// Opens the list, moves to entry index and confirms with Return, as a user picks an entry.
void UserChoose(TComboBox& box, std::int32_t index);

} // namespace vcl::test
