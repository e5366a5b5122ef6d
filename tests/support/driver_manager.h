#pragma once

namespace kyr::test {

/// Keeps the ODBC driver manager and the drivers of the test's ODBC files loaded for the life of
/// the process. They keep memory in their globals that they do not free when they are unloaded,
/// which the leak checker would otherwise count against the tests.
void KeepDriverManagerLoaded();

}  // namespace kyr::test
