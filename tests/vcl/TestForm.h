#pragma once
// A form class for the library's tests: a field for every kind of component, handlers that write
// what they saw into a log, and descriptions given as text.

#include "vcl/Vcl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vcltest {

class TTestForm : public vcl::TForm {
public:
    vcl::TPanel* Top = nullptr;
    vcl::TPanel* Bottom = nullptr;
    vcl::TPanel* Client = nullptr;
    vcl::TComboBox* Combo = nullptr;
    vcl::TButton* Button1 = nullptr;
    vcl::TButton* Button2 = nullptr;
    vcl::TCheckBox* Check = nullptr;
    vcl::TSpeedButton* Speed = nullptr;
    vcl::TMediaPlayer* Player = nullptr;
    vcl::TOpenDialog* Dialog = nullptr;

    /// What the handlers saw, one line per call.
    std::vector<std::string> log;

    void FormCreate(vcl::TObject*) { log.push_back("create"); }
    void FormDestroy(vcl::TObject*);
    void ClientResize(vcl::TObject*);
    void ComboSelect(vcl::TObject*) { log.push_back("select " + std::to_string(Combo->ItemIndex())); }
    void ButtonClick(vcl::TObject* sender);
    void CheckClick(vcl::TObject*) { log.push_back(std::string("check ") + (Check->Checked() ? "on" : "off")); }
    void SpeedClick(vcl::TObject*) { log.push_back("speed"); }

    explicit TTestForm(vcl::TComponent* owner) : vcl::TForm(owner) { InitForm(FormClass()); }
    static const vcl::TFormClass& FormClass();

private:
    std::int32_t Tallied = 0; // the form's own state, reached by name only
    void Tally() { ++Tallied; }
};

/// Frees a component the way its owner would.
struct FreeDeleter {
    void operator()(vcl::TObject* object) const { object->Free(); }
};

/// Builds a TTestForm from description (registered as TTESTFORM); throws what the loader throws.
std::unique_ptr<TTestForm, FreeDeleter> MakeForm(const std::string& description);

} // namespace vcltest
