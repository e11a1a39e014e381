#pragma once

namespace ward::hospital {

// Registers the stand-in hospital system's four components under their ProgIDs.
void RegisterComponents();

} // namespace ward::hospital
