// Stored descriptions: the tree as written, the form it builds, and faults that name their line;
// the form class's table by name.

#include "TestForm.h"

#include "vcl/DescriptionReader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vcl;
using vcltest::MakeForm;

namespace {

TEST(DescriptionReader, ParsesNestingValuesAndStrings)
{
    // In the caption a doubled quote stands for one quote, #26085 is the character 日 by its
    // decimal code, and #13#10 is a line break; quoted and numbered pieces join into one string.
    // The last argument is the name under which faults are reported.
    const DescriptionObject root = ParseDescription(
        "object Form1: TForm1\n"
        "  Left = -12\n"
        "  Caption = 'It''s '#26085'本'#13#10\n"
        "  Font.Name = 'ＭＳ Ｐゴシック'\n"
        "  Anchors = [akLeft, akRight]\n"
        "  Empty = []\n"
        "  object Panel1: TPanel\n"
        "    object Inner: TButton\n"
        "      OnClick = Clicked\n"
        "    end\n"
        "  end\n"
        "end\n",
        "TFORM1");
    EXPECT_EQ(root.name, "Form1");
    EXPECT_EQ(root.className, "TForm1");
    // Fatal, because the checks below index into the list. Panel1 is a child and not one of the
    // five properties.
    ASSERT_EQ(root.properties.size(), 5u);
    EXPECT_EQ(root.properties[0].value.kind, DescriptionValue::Kind::Integer);
    EXPECT_EQ(root.properties[0].value.integer, -12);
    EXPECT_EQ(root.properties[1].value.kind, DescriptionValue::Kind::String);
    EXPECT_EQ(root.properties[1].value.text, "It's 日本\r\n");
    EXPECT_EQ(root.properties[2].path, "Font.Name");
    EXPECT_EQ(root.properties[2].value.text, "ＭＳ Ｐゴシック");
    EXPECT_EQ(root.properties[3].value.kind, DescriptionValue::Kind::Set);
    EXPECT_EQ(root.properties[3].value.items, (std::vector<AnsiString>{"akLeft", "akRight"}));
    EXPECT_TRUE(root.properties[4].value.items.empty());
    EXPECT_EQ(root.properties[4].line, 6);
    ASSERT_EQ(root.children.size(), 1u);
    ASSERT_EQ(root.children[0].children.size(), 1u);
    const DescriptionObject& inner = root.children[0].children[0];
    EXPECT_EQ(inner.className, "TButton");
    EXPECT_EQ(inner.line, 8);
    // The parser keeps the handler's name as plain text; whether the form has such a handler is
    // settled when the form is built.
    EXPECT_EQ(inner.properties[0].value.kind, DescriptionValue::Kind::Identifier);
    EXPECT_EQ(inner.properties[0].value.text, "Clicked");
}

TEST(DescriptionReader, BuildsTheFormItDescribes)
{
    // Player refers to Client before Client is described, so references can be resolved only after
    // the components exist. Check has both a handler and Checked = True, which would log a click
    // if setting the property while loading counted as one.
    auto form = MakeForm(
        "object TestForm: TTestForm\n"
        "  Width = 300\n"
        "  Height = 200\n"
        "  Caption = 'Form'#49\n"
        "  Font.Name = 'ＭＳ Ｐゴシック'\n"
        "  Font.Height = -12\n"
        "  Font.Charset = SHIFTJIS_CHARSET\n"
        "  Font.Style = []\n"
        "  OnCreate = FormCreate\n"
        "  object Player: TMediaPlayer\n"
        "    Display = Client\n"
        "    VisibleButtons = [btPlay]\n"
        "    AutoRewind = False\n"
        "    Visible = False\n"
        "  end\n"
        "  object Top: TPanel\n"
        "    Left = -3\n"
        "    Color = 1048592\n"
        "    object Check: TCheckBox\n"
        "      Caption = '壁紙ビデオ'\n"
        "      Checked = True\n"
        "      State = cbChecked\n"
        "      OnClick = CheckClick\n"
        "    end\n"
        "  end\n"
        "  object Client: TPanel\n"
        "    Color = clBtnFace\n"
        "  end\n"
        "end\n");
    EXPECT_EQ(form->Name(), "TestForm");
    // #49 is the character 1, so 'Form'#49 reads Form1.
    EXPECT_EQ(form->Caption(), "Form1");
    EXPECT_EQ(form->Font().Name(), "ＭＳ Ｐゴシック");
    EXPECT_EQ(form->Font().Height(), -12);
    // SHIFTJIS_CHARSET is 128; the description gives the constant by name.
    EXPECT_EQ(form->Font().Charset(), 128);
    ASSERT_NE(form->Player, nullptr);
    EXPECT_EQ(form->Player->Display(), form->Client) << "a reference to a component described later";
    EXPECT_EQ(form->Player->VisibleButtons(), TButtonSet{btPlay});
    EXPECT_FALSE(form->Player->AutoRewind());
    EXPECT_FALSE(form->Player->Visible());
    EXPECT_EQ(form->Top->Left(), -3);
    // The decimal 1048592 in the description is 0x00100010.
    EXPECT_EQ(form->Top->Color(), 0x00100010);
    EXPECT_EQ(form->Check->Parent(), form->Top);
    EXPECT_EQ(form->Check->Caption(), "壁紙ビデオ");
    EXPECT_TRUE(form->Check->Checked());
    EXPECT_EQ(form->Client->Color(), clBtnFace);
    EXPECT_EQ(form->log, (std::vector<std::string>{"create"})) << "no click while loading, OnCreate once";
    // Player, Top, Check and Client: the nested check box is counted with the form's own
    // components.
    EXPECT_EQ(form->ComponentCount(), 4);
}

TEST(FormClass, ReachesTheFormsOwnVariablesAndRoutinesByName)
{
    auto form = MakeForm("object F: TTestForm\nend\n");
    const TFormClass& table = vcltest::TTestForm::FormClass();
    // A copy taken before anything is run, so that the comparison at the end shows whether a
    // handler was called by mistake.
    const std::vector<std::string> logged = form->log;
    EXPECT_EQ(table.Value<std::int32_t>(*form, "Tallied"), 0);
    // The count starts at 0 and each run adds one, so two runs must give 2; this ties the routine
    // and the variable to the same form object.
    table.Run(*form, "Tally");
    table.Run(*form, "Tally");
    EXPECT_EQ(table.Value<std::int32_t>(*form, "Tallied"), 2);

    // A name can fail by being unknown, by being asked for as another type, or by belonging to
    // another kind of entry: Top is a component field and not a variable, and SpeedClick is a
    // handler and not a routine.
    const std::pair<std::function<void()>, const char*> faults[] = {
        {[&] { table.Value<std::int32_t>(*form, "Untold"); }, "TTestForm has no variable Untold"},
        {[&] { table.Value<bool>(*form, "Tallied"); }, "TTestForm.Tallied is of another type"},
        {[&] { table.Value<vcl::TPanel*>(*form, "Top"); }, "TTestForm has no variable Top"},
        {[&] { table.Run(*form, "Untold"); }, "TTestForm has no routine Untold"},
        {[&] { table.Run(*form, "SpeedClick"); }, "TTestForm has no routine SpeedClick"},
    };
    for (const auto& [reach, message] : faults) {
        try {
            reach();
            // Records the failure without leaving the loop, so the remaining cases are still
            // tried.
            ADD_FAILURE() << "reached: " << message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    EXPECT_EQ(form->log, logged) << "a handler ran as a routine";
}

// One faulty description and the whole message it must produce. The first field becomes part of
// the test's name, so it has to be unique and made of letters, digits or underscores.
struct Fault {
    const char* what;
    const char* description;
    const char* message;
};

class DescriptionFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(DescriptionFaults, FailNamingTheLine)
{
    // The message is compared in full, including the line number. FAIL covers a description that
    // loads although it should not.
    try {
        MakeForm(GetParam().description);
        FAIL() << "loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(, DescriptionFaults, ::testing::Values(
    Fault{"UnknownClass", "object F: TTestForm\n  object Top: TFrobnicator\n  end\nend\n",
          "TTESTFORM(2): unknown class TFrobnicator"},
    Fault{"UnknownProperty", "object F: TTestForm\n  object Top: TPanel\n    Left = 1\n    Sparkle = 2\n  end\nend\n",
          "TTESTFORM(4): TPanel has no property Sparkle"},
    Fault{"UnknownSubProperty", "object F: TTestForm\n  Font.Weight = 3\nend\n",
          "TTESTFORM(2): TFont has no property Weight"},
    Fault{"UnknownHandler", "object F: TTestForm\n  object Button1: TButton\n    OnClick = Nowhere\n  end\nend\n",
          "TTESTFORM(3): TTestForm has no handler Nowhere"},
    Fault{"UnknownEnumValue", "object F: TTestForm\n  object Top: TPanel\n    Align = alMiddle\n  end\nend\n",
          "TTESTFORM(3): unknown value alMiddle for Align"},
    Fault{"UnknownSetElement", "object F: TTestForm\n  object Top: TPanel\n    Anchors = [akLeft, akUp]\n  end\nend\n",
          "TTESTFORM(3): unknown value akUp for Anchors"},
    Fault{"WrongValueType", "object F: TTestForm\n  Width = 'wide'\nend\n", "TTESTFORM(2): Width needs a number"},
    Fault{"NoField", "object F: TTestForm\n  object Stranger: TPanel\n  end\nend\n",
          "TTESTFORM(2): TTestForm has no field Stranger"},
    Fault{"FieldOfOtherClass", "object F: TTestForm\n  object Top: TButton\n  end\nend\n",
          "TTESTFORM(2): field Top does not hold a TButton"},
    Fault{"UnknownReference", "object F: TTestForm\n  object Player: TMediaPlayer\n    Display = Panel9\n  end\nend\n",
          "TTESTFORM(3): unknown component Panel9"},
    Fault{"MissingBitmap", "object F: TTestForm\n  object Speed: TSpeedButton\n    Glyph = 'NOSUCH'\n  end\nend\n",
          "TTESTFORM(3): Glyph: Resource NOSUCH not found"},
    Fault{"MissingEquals", "object F: TTestForm\n  Width 3\nend\n", "TTESTFORM(2): expected '='"},
    Fault{"UnterminatedString", "object F: TTestForm\n\n  Caption = 'open\nend\n", "TTESTFORM(3): unterminated string"},
    Fault{"MissingEnd", "object F: TTestForm\n  Width = 3\n", "TTESTFORM(3): missing end of F"},
    Fault{"OtherFormClass", "object F: TOtherForm\nend\n", "TTESTFORM(1): describes TOtherForm, not TTestForm"}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
