#pragma once

#include <optional>
#include <vector>

#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/text/string.h"

namespace kyr::ada {

/// A directory for the command and answer files of one run of the tools: new, entered only by
/// this user, and removed with everything in it when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  /// Whether the directory could be made; without it no tool that needs a file is run.
  bool IsValid() const { return directory_.GetFlag() == DirEntryFlag::Normal; }
  /// A new empty file in the directory; Invalid when none could be made.
  DirEntry NewFile() const;

 private:
  DirEntry directory_;
};

/// How a tool run ended.
struct ToolRun {
  bool started = false;    ///< the program could be run
  bool ended = false;      ///< it ran to its end by exiting (not killed by a signal)
  bool succeeded = false;  ///< it exited with code 0
};

/// Runs the program with the arguments and waits for its end; `wait` false leaves it running
/// on its own. No program is run when an argument holds a zero byte or a line break.
ToolRun RunTool(const String& program, const std::vector<String>& arguments, bool wait = true);

/// Whether a text may stand as an argument of a tool: no zero byte, no line break, and, with
/// `positional`, no leading '-' that the tool would read as an option.
bool IsSafeArgument(const String& text, bool positional = false);

/// Writes the text into the file; false when it cannot be written whole.
bool WriteFile(const DirEntry& file, const String& text);
/// The lines of a file; none when it is missing or cannot be read.
std::vector<String> ReadLines(const DirEntry& file);

/// A name between single quotes in a command file, each quote in it doubled.
String Quoted(const String& name);

}  // namespace kyr::ada
