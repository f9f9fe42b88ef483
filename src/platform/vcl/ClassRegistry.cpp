/*
 * Maps a class name to a fixed table entry holding a function that constructs the component and
 * one that gives its property table, so components can be made from names known only at run time.
 */
#include "ClassRegistry.h"

#include "TButton.h"
#include "TCheckBox.h"
#include "TComboBox.h"
#include "TMediaPlayer.h"
#include "TOpenDialog.h"
#include "TPanel.h"
#include "TSpeedButton.h"

#include <array>

namespace vcl {

namespace {

template <class T>
TComponent* Create(TComponent* owner)
{
    return new T(owner);
}

template <class T>
constexpr ComponentClass Entry(const char* name)
{
    return {name, &Create<T>, &T::Properties};
}

constexpr std::array classes = {
    Entry<TPanel>("TPanel"),
    Entry<TComboBox>("TComboBox"),
    Entry<TButton>("TButton"),
    Entry<TSpeedButton>("TSpeedButton"),
    Entry<TCheckBox>("TCheckBox"),
    Entry<TOpenDialog>("TOpenDialog"),
    Entry<TMediaPlayer>("TMediaPlayer"),
};

} // namespace

const ComponentClass* FindComponentClass(const AnsiString& name)
{
    // The loop must bind by reference: the returned pointer refers into the static table and so
    // stays valid.
    for (const ComponentClass& c : classes)
        if (name == c.name)
            return &c;
    return nullptr;
}

} // namespace vcl
