/*
 * Registers the test form's fields, handlers, variable and routine by name, and builds forms from
 * a text description. MakeForm stores the text as a resource, then the constructor passes
 * FormClass() to InitForm. Handlers append to the form's log, which tests read back.
 */
#include "TestForm.h"

namespace vcltest {

void TTestForm::FormDestroy(vcl::TObject*)
{
    // The components must all still be there.
    log.push_back("destroy " + std::to_string(ComponentCount()) + (Client ? " " + Client->Name() : std::string()));
}

void TTestForm::ClientResize(vcl::TObject*)
{
    log.push_back("resize " + std::to_string(Client->Width()) + "x" + std::to_string(Client->Height()));
}

void TTestForm::ButtonClick(vcl::TObject* sender)
{
    log.push_back("click " + static_cast<vcl::TComponent*>(sender)->Name());
}

const vcl::TFormClass& TTestForm::FormClass()
{
    // Built once, on the first call, and shared by all forms. As a member, this function can reach
    // the private Tallied and Tally.
    static const vcl::TFormClass formClass = vcl::TFormClass::Of<TTestForm>("TTestForm")
        .Field("Top", &TTestForm::Top)
        .Field("Bottom", &TTestForm::Bottom)
        .Field("Client", &TTestForm::Client)
        .Field("Combo", &TTestForm::Combo)
        .Field("Button1", &TTestForm::Button1)
        .Field("Button2", &TTestForm::Button2)
        .Field("Check", &TTestForm::Check)
        .Field("Speed", &TTestForm::Speed)
        .Field("Player", &TTestForm::Player)
        .Field("Dialog", &TTestForm::Dialog)
        .Method("FormCreate", &TTestForm::FormCreate)
        .Method("FormDestroy", &TTestForm::FormDestroy)
        .Method("ClientResize", &TTestForm::ClientResize)
        .Method("ComboSelect", &TTestForm::ComboSelect)
        .Method("ButtonClick", &TTestForm::ButtonClick)
        .Method("CheckClick", &TTestForm::CheckClick)
        .Method("SpeedClick", &TTestForm::SpeedClick)
        .Variable("Tallied", &TTestForm::Tallied)
        .Routine("Tally", &TTestForm::Tally);
    return formClass;
}

std::unique_ptr<TTestForm, FreeDeleter> MakeForm(const std::string& description)
{
    // Must come before the constructor, which already loads the form.
    vcl::RegisterResource("TTESTFORM", description.data(), description.size());
    // The deleter calls Free() instead of delete.
    return std::unique_ptr<TTestForm, FreeDeleter>(new TTestForm(nullptr));
}

} // namespace vcltest
