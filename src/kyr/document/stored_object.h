#pragma once

namespace kyr {

class KyrDatabase;
class KyrObj;

/// The database that holds a stored query, form or report: its parent when that is a database.
KyrDatabase* ParentDatabase(const KyrObj& object);

/// Starts an operation of a stored query, form or report: writes code 10 alone, then sets the
/// sequence error when the object does not count as open, or the connection-lost error when it
/// has no database with a document. Answers whether the operation may go on.
bool StartStoredOperation(KyrObj& object);

}  // namespace kyr
