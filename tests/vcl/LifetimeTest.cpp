// Ownership: owners destroy what they own, last inserted first; a form's OnDestroy runs while all
// of its components still exist; the application's forms.

#include "TestForm.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace vcl;

namespace {

// Probe destructors and an OnDestroy handler append to this one vector, so its content is the
// order in which owners take down what they own. Each test that reads it clears it first. The last
// test leaves it alone and checks the application's forms: who owns them, which is the main one,
// and that freeing them leaves none behind.
std::vector<std::string> events;

class Probe : public TComponent {
public:
    Probe(TComponent* owner, const char* name) : TComponent(owner) { SetName(name); }
    // This body runs before the base class destructor, so the name can still be read.
    ~Probe() override { events.push_back("~" + Name()); }
};

TEST(Lifetime, OwnerDestroysOwnedComponentsLastInsertedFirst)
{
    events.clear();
    auto* owner = new TComponent(nullptr);
    new Probe(owner, "a");
    Probe* b = new Probe(owner, "b");
    new Probe(owner, "c");
    new Probe(owner, "d");
    b->Free();
    EXPECT_EQ(owner->ComponentCount(), 3) << "a freed component leaves its owner";
    owner->Free();
    // b went first by its own Free and does not appear again; the remaining a, c and d go in
    // reverse.
    EXPECT_EQ(events, (std::vector<std::string>{"~b", "~d", "~c", "~a"}));
}

TEST(Lifetime, FormDestroyRunsOnceWhileEveryComponentExists)
{
    events.clear();
    auto form = vcltest::MakeForm("object F: TTestForm\n  object Client: TPanel\n  end\nend\n");
    new Probe(form.get(), "probe");
    auto* inner = new vcltest::TTestForm(form.get()); // like a second window owned by the first
    inner->Show();
    form->Show();
    QWidget* window = form->Client->Widget()->window();
    // The handler uses the raw pointer f because unique_ptr::reset clears the smart pointer before
    // it calls the deleter. The three components counted are Client, the probe and the inner form.
    form->OnDestroy = [&, f = form.get()](TObject* sender) {
        events.push_back("OnDestroy " + std::to_string(f->ComponentCount()) + (sender == f ? " self" : "")
                         + (window->isVisible() ? " shown" : " hidden") + " " + f->Client->Name());
    };
    form.reset();
    EXPECT_EQ(events, (std::vector<std::string>{"OnDestroy 3 self hidden Client", "~probe"}));
}

TEST(Lifetime, ApplicationOwnsItsFormsAndTheFirstIsTheMain)
{
    // 24 is the length of the text in bytes: 20 for the first line and 4 for "end", newlines
    // included.
    vcl::RegisterResource("TTESTFORM", "object F: TTestForm\nend\n", 24);
    ASSERT_EQ(Application->MainForm(), nullptr);
    vcltest::TTestForm* first = nullptr;
    vcltest::TTestForm* second = nullptr;
    Application->CreateForm(first);
    Application->CreateForm(second);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Owner(), Application);
    EXPECT_EQ(Application->MainForm(), first);
    first->Free();
    second->Free();
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
}

} // namespace
