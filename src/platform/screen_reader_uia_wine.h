#pragma once
// What the UI Automation provider does differently under Wine, whose UI Automation and COM differ
// from Windows' where the provider meets them (docs/windows.md).

namespace platform::uia {

// Told by Wine's ntdll, which exports wine_get_version.
bool under_wine();

// Keeps Wine's two UI Automation interfaces registered for the process's life. On the apartment's
// thread, once COM is initialised there; under Wine only.
void hold_wine_registrations();

}  // namespace platform::uia
