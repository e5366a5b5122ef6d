#pragma once

#include "kyr/platform/text/string.h"

namespace kyr::oracle7 {

/// Turns a statement that the engine printed into the server's form: each parameter marker
/// '?' becomes the bind name ":a1", ":a2", ... in the order of the markers (text in quotes
/// stays as it is). False, leaving the text, for a statement with JOIN, which the server
/// cannot run.
bool RewriteForServer(String& statement);

}  // namespace kyr::oracle7
