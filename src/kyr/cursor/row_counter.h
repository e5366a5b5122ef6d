#pragma once

#include "kyr/platform/thread/thread.h"

namespace kyr {

class OKeySet;

/// The thread that counts the rows of a key set in the background, at the lowest priority. The
/// key set owns it: it starts the thread, asks it to end with `terminate()`, joins and deletes
/// it. The thread never holds the cursor's mutex longer than one key takes, and waits rather
/// than spins while the cursor is busy.
class ORowCounter : public qev::OThread {
 public:
  explicit ORowCounter(OKeySet& keySet) : keySet_(keySet) {}
  ~ORowCounter() override;

 protected:
  void run() override;

 private:
  OKeySet& keySet_;
};

}  // namespace kyr
