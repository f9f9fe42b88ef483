#pragma once
// The reader of stored descriptions: `object Name: TClass` ... `end` blocks with their properties,
// parsed into a tree. Binding the tree to components is FormLoader's work.

#include "Exception.h"
#include "Types.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vcl {

/// One property value as written.
struct DescriptionValue {
    enum class Kind { Integer, Identifier, String, Set };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    /// The identifier, or the string's bytes (quotes and #codes resolved).
    AnsiString text;
    /// The identifiers of a set.
    std::vector<AnsiString> items;
};

/// `Path = Value` on one line; Path may be dotted (Font.Name).
struct DescriptionProperty {
    AnsiString path;
    DescriptionValue value;
    int line = 0;
};

/// One `object Name: TClass` block with its properties and nested objects in stored order.
struct DescriptionObject {
    AnsiString name;
    AnsiString className;
    int line = 0;
    std::vector<DescriptionProperty> properties;
    std::vector<DescriptionObject> children;
};

/// A fault in a description; the message names the description and the line.
class EDescriptionError : public Exception {
public:
    using Exception::Exception;
};

/// Parses a description; a syntax error raises EDescriptionError naming descriptionName and the line.
DescriptionObject ParseDescription(std::string_view text, const AnsiString& descriptionName);

/// The message for a fault at a line of a description: "TFORM1(12): what".
AnsiString DescriptionError(const AnsiString& descriptionName, int line, const AnsiString& what);

} // namespace vcl
