// What assistive tools learn of the real main window: a name for every control a user meets.

#include "main.h"
#include "sub.h"

#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Builds the real TForm1 for each test and asks Qt's accessibility interfaces what they report
// about it. One test looks up chosen components by name and compares their accessible name and
// role with a table. The other shows the form and walks the whole accessibility tree, so an
// operable control that the table leaves out is still caught when it has no name.
struct NamedControl {
    const char* component; // empty: the form itself
    const char* name;
    QAccessible::Role role; // NoRole: whatever Qt makes of a plain container
};

class Form1Accessibility : public ::testing::Test {
protected:
    void SetUp() override { form = new TForm1(nullptr); }
    void TearDown() override { form->Free(); }

    static QAccessibleInterface* Interface(const vcl::TControl& control)
    {
        return QAccessible::queryAccessibleInterface(control.Widget());
    }

    // Throws both for an unknown name and for a component that is no control, since dynamic_cast
    // gives null in either case; the test then fails with the name in its message.
    vcl::TControl& Control(const char* component)
    {
        if (!*component)
            return *form;
        auto* control = dynamic_cast<vcl::TControl*>(form->FindComponent(component));
        if (!control)
            throw std::logic_error(std::string("no control ") + component);
        return *control;
    }

    TForm1* form = nullptr;
};

TEST_F(Form1Accessibility, EachControlIsAnnouncedByItsCaptionOrWhatItIs)
{
    const NamedControl cases[] = {
        {"", "Form1", QAccessible::NoRole},
        {"ComboBox1", "再生リスト", QAccessible::ComboBox},
        {"SpeedButton1", "再生/一時停止", QAccessible::Button},
        {"Button1", "追加", QAccessible::Button},
        {"Button2", "クリア", QAccessible::Button},
        {"CheckBox1", "壁紙ビデオ", QAccessible::CheckBox},
        {"Panel3", "ビデオ", QAccessible::NoRole},
    };
    for (const NamedControl& c : cases) {
        QAccessibleInterface* i = Interface(Control(c.component));
        ASSERT_NE(i, nullptr) << c.component;
        EXPECT_EQ(i->text(QAccessible::Name).toStdString(), c.name) << c.component;
        if (c.role != QAccessible::NoRole) {
            EXPECT_EQ(i->role(), c.role) << c.component;
        }
    }
}

// A screen reader walks the tree; whatever a user can operate there must say what it is.
TEST_F(Form1Accessibility, NothingOperableInTheWindowIsNameless)
{
    // Until the form is shown its widgets report themselves invisible, and the walk would count
    // none.
    form->Show();
    int operable = 0;
    const std::function<void(QAccessibleInterface*, const std::string&)> walk = [&](QAccessibleInterface* i,
                                                                                 const std::string& path) {
        const QAccessible::State state = i->state();
        const QAccessible::Role role = i->role();
        // Focusable alone is not enough: a speed button takes no focus, so its role has to bring
        // it in.
        const bool canOperate = state.focusable || role == QAccessible::Button || role == QAccessible::CheckBox
            || role == QAccessible::ComboBox;
        // An invisible element is only left uncounted; its children are still visited.
        if (canOperate && !state.invisible) {
            ++operable;
            EXPECT_FALSE(i->text(QAccessible::Name).isEmpty()) << path << " role " << role;
        }
        for (int k = 0; k < i->childCount(); ++k)
            walk(i->child(k), path + "/" + std::to_string(k));
    };
    walk(Interface(*form), "Form1");
    // The exact count keeps the test from passing when the walk finds nothing; another visible
    // operable control on the form changes it.
    EXPECT_EQ(operable, 5) << "the list, three buttons and the check box";
}

} // namespace
