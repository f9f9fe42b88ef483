#pragma once
// The program's resources: the two stored descriptions, the speed button's glyph and the icon.

/// Makes the resources known to the component library, which reads them by name.
void RegisterProgramResources();
