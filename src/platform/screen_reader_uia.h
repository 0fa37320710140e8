#pragma once
// The Windows bridge's fragment root, for the tests that call its objects as UI Automation would,
// in the same process. Null while no bridge runs; otherwise referenced (the caller releases it).

struct IRawElementProviderSimple;

namespace platform {

IRawElementProviderSimple* screen_reader_root_provider();

}  // namespace platform
