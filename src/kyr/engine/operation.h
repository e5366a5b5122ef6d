#pragma once

#include "kyr/engine/status.h"

namespace kyr {

class KyrConnection;

/// Starts an operation of a table, view, index or relation that needs the object open and its
/// connection: writes code 10 alone, then sets the sequence error when the object does not count
/// as open, or the connection-lost error when it has no connection. The connection, or null.
template <class Object>
KyrConnection* StartConnectedOperation(Object& object) {
  object.Status().SetCode(KyrStatusCode::Success);
  if (!object.CountsAsOpen()) {
    object.Status().SetSequenceError();
    return nullptr;
  }
  KyrConnection* connection = object.GetConnection();
  if (!connection) object.Status().SetConnectionLost();
  return connection;
}

}  // namespace kyr
