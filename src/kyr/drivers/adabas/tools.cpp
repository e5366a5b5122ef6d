#include "kyr/drivers/adabas/tools.h"

#include <filesystem>
#include <system_error>

#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/io/process.h"

namespace kyr::ada {

ScratchDirectory::ScratchDirectory() : directory_(DirEntry().TempDir()) {}

ScratchDirectory::~ScratchDirectory() {
  if (!IsValid()) return;
  // A tool may have left files and folders of its own beside ours; none of them stays. Links
  // are removed, never followed.
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(directory_.GetFull()), error);
}

DirEntry ScratchDirectory::NewFile() const {
  return IsValid() ? directory_.TempName() : DirEntry(DirEntryFlag::Invalid);
}

bool IsSafeArgument(const String& text, bool positional) {
  if (text.find_first_of(String("\n\r\0", 3)) != String::npos) return false;
  return !positional || text.empty() || text.front() != '-';
}

ToolRun RunTool(const String& program, const std::vector<String>& arguments, bool wait) {
  ToolRun run;
  for (const String& argument : arguments)
    if (!IsSafeArgument(argument)) return run;
  qev::OProcess process(program, arguments);
  const qev::ProcessOptions options =
      wait ? qev::ProcessOptions{qev::ProcessOption::Wait, qev::ProcessOption::Hidden}
           : qev::ProcessOptions{qev::ProcessOption::Hidden};
  run.started = process.Execute(options) == qev::ProcessError::None;
  run.ended = run.started && process.RanToEnd();
  run.succeeded = run.started && process.Succeeded();
  return run;
}

bool WriteFile(const DirEntry& file, const String& text) {
  if (file.GetFlag() != DirEntryFlag::Normal) return false;
  QwFileStream stream(file.GetFull(),
                      {StreamMode::Write, StreamMode::Truncate, StreamMode::ShareDenyNone});
  if (!stream.IsOpen()) return false;
  const bool written = stream.Write(text.data(), text.size()) == text.size() && stream.Flush();
  return stream.Close() && written;
}

std::vector<String> ReadLines(const DirEntry& file) {
  std::vector<String> lines;
  if (file.GetFlag() != DirEntryFlag::Normal) return lines;
  QwFileStream stream(file.GetFull(),
                      {StreamMode::Read, StreamMode::NoCreate, StreamMode::ShareDenyNone});
  if (!stream.IsOpen()) return lines;
  String line;
  while (stream.ReadLine(line)) lines.push_back(line);
  return lines;
}

String Quoted(const String& name) {
  String quoted = "'";
  for (char c : name) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + '\'';
}

}  // namespace kyr::ada
