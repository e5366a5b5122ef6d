// Names, modes, element operations and transactions of storages, judged by gsf and by the
// published layout.
#include "kyr/platform/storage/storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "cfb_inspector.h"
#include "gsf.h"
#include "kyr/platform/io/fault_injection.h"
#include "storage_fixture.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::GetStream;
using test::GsfCat;
using test::GsfList;
using test::ListTree;
using test::Mode;
using test::Pattern;
using test::PutStream;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// `count` counts units, not bytes: sixteen four-byte emoji make 64 bytes, but 32 UTF-16 units.
std::string Repeat(const std::string& unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

// The limit is 31 UTF-16 units, whatever the length in UTF-8. Fifteen emoji and an "x" make 15 * 2
// + 1 = 31 and are held, sixteen make 32 and are refused, and 31 umlauts are held although they
// take 62 bytes.
TEST(QwStorage, RefusesNamesThatTheContainerCannotHoldAndNeverCutsThem) {
  struct Case {
    std::string name;
    bool held;
  };
  const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 units
  const TempDir dir;
  const std::string path = dir / "names.kyr";
  QwStorage root(path, Mode(test::kCreate));
  const QwRef<QwStorage> folder = root.OpenVovStorage("d", Mode(test::kWrite));
  // Grows with each name that is held, in the form that ListTree returns, so a refused name that
  // still left an element behind shows up as a difference.
  std::map<std::string, std::string> expected{{"d", "d"}};
  for (const Case& c : {Case{Repeat("n", 31), true}, Case{Repeat("n", 32), false},
                        Case{Repeat(smile, 15) + "x", true}, Case{Repeat(smile, 16), false},
                        Case{Repeat("\xC3\xA4", 31), true}, Case{"", false}, Case{"a/b", false},
                        Case{"a\\b", false}, Case{"a:b", false}, Case{"a!b", false},
                        Case{std::string("a\0b", 3), false},
                        Case{"\x01"
                             "CompObj",
                             false},
                        Case{"\x01"
                             "COMPOBJ",
                             false},
                        Case{"\x05SummaryInformation", true}}) {
    SCOPED_TRACE(c.name);
    const IoError error = c.held ? IoError::None : IoError::InvalidName;
    // Each name is tried as a stream in the root and as a storage one level down, so both kinds of
    // element and both levels must apply the same rule. The error has to appear on the returned
    // object and on the storage that was asked.
    EXPECT_EQ(root.OpenVovStream(c.name, Mode(test::kWrite))->GetError(), error);
    EXPECT_EQ(root.GetError(), error);
    EXPECT_EQ(folder->OpenVovStorage(c.name, Mode(test::kWrite))->GetError(), error);
    EXPECT_EQ(folder->GetError(), error);
    // Clears what a refused name left behind, so that the next round sees only its own error.
    root.ResetError();
    folder->ResetError();
    if (c.held) {
      expected[c.name] = "f 0";
      expected["d/" + c.name] = "d";
    }
  }
  // The renames below need an element with a good name. As each of them must fail, "x" is still
  // expected under that name.
  ASSERT_TRUE(PutStream(root, "x", ""));
  expected["x"] = "f 0";
  for (const std::string& bad : {Repeat("n", 32), std::string("a/b"), std::string("a!b"),
                                 std::string("\x01"
                                             "CompObj")}) {
    EXPECT_FALSE(root.Rename("x", bad)) << bad;
    EXPECT_EQ(root.GetError(), IoError::InvalidName);
  }
  EXPECT_EQ(ListTree(root), expected);
  ASSERT_TRUE(root.Commit());
  EXPECT_EQ(GsfList(path), test::AsGsfLists(expected));  // each name whole
  // Opens the file a second time, so the names are compared as stored and not as the first root
  // remembers them.
  QwStorage again(path, Mode(test::kReadRoot));
  EXPECT_EQ(ListTree(again), expected);
}

TEST(QwStorage, TakesNamesThatDifferOnlyInCaseForOneName) {
  const TempDir dir;
  const std::string path = dir / "case.kyr";
  QwStorage root(path, Mode(test::kCreate));
  ASSERT_TRUE(PutStream(root, "Form", "first"));
  ASSERT_TRUE(PutStream(root, "\xC3\xA4rger", "a umlaut"));
  EXPECT_TRUE(root.IsStream("FORM"));
  EXPECT_EQ(GetStream(root, "form"), "first");
  ASSERT_TRUE(PutStream(root, "FORM", "second"));            // overwrites the one stream
  ASSERT_TRUE(PutStream(root, "\xC3\x84RGER", "A umlaut"));  // upper case beyond ASCII too
  // A storage cannot take the name of a stream either, even when the spelling differs in case.
  EXPECT_EQ(root.OpenVovStorage("form", Mode(test::kWrite))->GetError(), IoError::AlreadyExists);
  EXPECT_EQ(root.OpenVovStream("Form", Mode(test::kWrite), StorageFlag::MustBeNew)->GetError(),
            IoError::AlreadyExists);
  // The new name matches the old one when case is ignored, so the rename must not take the element
  // itself for a collision.
  ASSERT_TRUE(root.Rename("form", "fORM"));
  ASSERT_TRUE(root.Commit());
  // The umlaut stream was last written in upper case, yet keeps the spelling it was created with.
  // The size 6 is that of "second", which shows that "Form" and "FORM" were one stream.
  EXPECT_EQ(GsfList(path),
            (std::map<std::string, std::string>{{"fORM", "f 6"}, {"\xC3\xA4rger", "f 8"}}));
  EXPECT_EQ(GsfCat(path, "fORM"), "second");
}

TEST(QwStorage, OpensElementsAsTheirModesSay) {
  struct Case {
    std::uint16_t mode;
    StorageFlags flags;
    bool exists;
    IoError error;
    // Null means that no element may exist afterwards. For the storage "d" the text only tells
    // whether its child "old" survived: "old" for yes, empty for no.
    const char* content;  // of the element afterwards, when there is one
  };
  const TempDir dir;
  for (const Case& c : {
           Case{test::kRead, {}, true, IoError::None, "old"},
           Case{test::kRead, {}, false, IoError::NotFound, nullptr},
           Case{0x105, {}, false, IoError::NotFound, nullptr},
           Case{test::kWrite, {}, false, IoError::None, ""},
           Case{test::kWrite, {}, true, IoError::None, "old"},
           Case{0x807, {}, false, IoError::NotFound, nullptr},  // must exist
           Case{0x807, {}, true, IoError::None, "old"},
           Case{test::kOverwrite, {}, true, IoError::None, ""},  // emptied
           Case{test::kOverwrite, {}, false, IoError::None, ""},
           Case{test::kWrite, StorageFlag::MustBeNew, true, IoError::AlreadyExists, "old"},
           Case{test::kWrite, StorageFlag::MustBeNew, false, IoError::None, ""},
       }) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mode << (c.exists ? " existing" : " missing")
                                    << ", flags " << c.flags.ToBits());
    QwStorage root(dir / "modes.kyr", Mode(test::kCreate));
    ASSERT_EQ(root.GetError(), IoError::None);
    if (c.exists) {
      ASSERT_TRUE(PutStream(root, "s", "old"));
      // Gives the storage a child, so that emptying it can be told from leaving it alone.
      ASSERT_TRUE(PutStream(root, "d/old", ""));
    }
    // The returned reference lasts only for this statement, so the element is closed again before
    // its content is checked.
    EXPECT_EQ(root.OpenVovStream("s", Mode(c.mode), c.flags)->GetError(), c.error);
    EXPECT_EQ(root.OpenVovStorage("d", Mode(c.mode), c.flags)->GetError(), c.error);
    EXPECT_EQ(root.IsStream("s"), c.content != nullptr);
    EXPECT_EQ(root.IsStorage("d"), c.content != nullptr);
    if (c.content) {
      EXPECT_EQ(GetStream(root, "s"), c.content);
      // With kOverwrite on existing elements, `content` is empty: "s" must read as empty and "d"
      // must have lost "old". With kWrite both keep what they had.
      EXPECT_EQ(root.OpenVovStorage("d", Mode(test::kRead))->IsStream("old"), *c.content != '\0');
    }
    // A name taken by the other kind.
    if (c.exists) {
      // The clash is reported as AlreadyExists even for modes that only read, not as NotFound.
      EXPECT_EQ(root.OpenVovStorage("s", Mode(c.mode))->GetError(), IoError::AlreadyExists);
      EXPECT_EQ(root.OpenVovStream("d", Mode(c.mode))->GetError(), IoError::AlreadyExists);
    }
    // Lets the next case start without a file, so that no element of this one can reach it.
    std::filesystem::remove(dir / "modes.kyr");
  }
}

// Covers two ways to get a read-only storage: below a root that was itself opened for reading, and
// below a writable root by asking for the child with kRead. Both must refuse the same calls.
TEST(QwStorage, ChangesNothingThroughAReadOnlyStorage) {
  const TempDir dir;
  const std::string path = dir / "read.kyr";
  {
    QwStorage root(path, Mode(test::kCreate));
    ASSERT_TRUE(PutStream(root, "d/s", "bytes"));
    ASSERT_TRUE(root.Commit());
  }
  const std::string before = ReadFile(path);
  QwStorage writable(path, Mode(test::kUpdate));
  const QwRef<QwStorage> readOnly = writable.OpenVovStorage("d", Mode(test::kRead));
  QwStorage root(path, Mode(test::kReadRoot));
  // The list holds a reference to both children until the loop ends, which keeps `child` valid in
  // the body.
  for (const QwRef<QwStorage>& held : {root.OpenVovStorage("d", Mode(test::kRead)), readOnly}) {
    QwStorage& child = *held;
    EXPECT_EQ(child.OpenVovStream("s", Mode(test::kWrite))->GetError(), IoError::AccessDenied);
    EXPECT_EQ(child.OpenVovStream("new", Mode(test::kWrite))->GetError(), IoError::AccessDenied);
    EXPECT_EQ(child.OpenVovStorage("new", Mode(test::kWrite))->GetError(), IoError::AccessDenied);
    const QwRef<QwStorageStream> stream = child.OpenVovStream("s", Mode(test::kRead));
    EXPECT_FALSE(stream->IsWritable());
    EXPECT_EQ(stream->Write("x", 1), 0u);
    EXPECT_EQ(stream->GetError(), IoError::AccessDenied);
    EXPECT_FALSE(child.SetClass(test::kDocumentClass, 0, "name"));
    EXPECT_FALSE(child.Remove("s"));
    EXPECT_FALSE(child.Rename("s", "t"));
    EXPECT_EQ(child.GetError(), IoError::AccessDenied);
    // The refused write, removal and rename must leave the stream under its old name with its old
    // bytes.
    EXPECT_EQ(GetStream(child, "s"), "bytes");
  }
  EXPECT_TRUE(root.Commit());  // nothing to write
  // `readOnly` still carries AccessDenied from the loop; it is cleared before its root commits.
  readOnly->ResetError();
  EXPECT_TRUE(writable.Commit());
  // Compares the whole file byte for byte, so even a rewrite with equal elements but another
  // layout would be noticed.
  EXPECT_EQ(ReadFile(path), before);
}

TEST(QwStorage, OpensAndCreatesRootsAsTheirModesSay) {
  const TempDir dir;
  const std::string path = dir / "root.kyr";
  // None of these modes may create a file, not even 0x101, which asks for neither creation nor
  // existence. The second check makes sure that the failed open left nothing behind.
  for (const std::uint16_t mode : {test::kReadRoot, test::kUpdate, std::uint16_t{0x101}}) {
    EXPECT_EQ(QwStorage(path, Mode(mode)).GetError(), IoError::NotFound) << std::hex << mode;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  {
    QwStorage created(path, Mode(test::kCreate), StorageFlag::MustBeNew);
    ASSERT_EQ(created.GetError(), IoError::None);
    EXPECT_TRUE(GsfList(path).empty());  // a new file is a whole, empty one at once
  }
  // The root above was closed without a commit, yet its file exists and makes a second creation
  // with MustBeNew fail.
  EXPECT_EQ(QwStorage(path, Mode(test::kCreate), StorageFlag::MustBeNew).GetError(),
            IoError::AlreadyExists);
  {
    QwStorage update(path, Mode(test::kUpdate));
    ASSERT_TRUE(PutStream(update, "s", "kept"));
    ASSERT_TRUE(update.Commit());
  }
  {
    // 0x40F is kUpdate (0x407) with the bit 0x08 added, the same bit that turns kWrite (0x803)
    // into kOverwrite (0x80B).
    QwStorage emptied(path, Mode(0x40F));  // Truncate: empty, but only once committed
    ASSERT_EQ(emptied.GetError(), IoError::None);
    EXPECT_TRUE(ListTree(emptied).empty());
    EXPECT_EQ(GsfCat(path, "s"), "kept");
  }
  // Checked again after the root has closed: leaving the scope without a commit drops the
  // truncation.
  EXPECT_EQ(GsfCat(path, "s"), "kept");
  WriteFile(dir / "text.kyr", "Version=0x0004;not a compound file\n");
  EXPECT_EQ(QwStorage(dir / "text.kyr", Mode(test::kReadRoot)).GetError(), IoError::BadData);
  // A file of zero bytes counts as damaged, not as a new storage to be filled.
  WriteFile(dir / "empty.kyr", "");
  EXPECT_EQ(QwStorage(dir / "empty.kyr", Mode(test::kUpdate)).GetError(), IoError::BadData);
  EXPECT_EQ(QwStorage(dir.Path(), Mode(test::kReadRoot)).GetError(), IoError::AccessDenied);
}

TEST(QwStorage, RemovesRenamesAndMovesElements) {
  const TempDir dir;
  const std::string path = dir / "moves.kyr";
  QwStorage root(path, Mode(test::kCreate));
  ASSERT_TRUE(PutStream(root, "Query/q1/SQL", "select 1"));
  ASSERT_TRUE(PutStream(root, "Query/q2/SQL", "select 2"));
  ASSERT_TRUE(PutStream(root, "Form/f", Pattern(5000)));
  ASSERT_TRUE(PutStream(root, "old", "gone"));
  const QwRef<QwStorage> queries = root.OpenVovStorage("Query", Mode(test::kWrite));
  const QwRef<QwStorage> waste = root.OpenVovStorage("WasteBasket", Mode(test::kWrite));
  // The storage "q1" is held only within this statement, while the stream stays open across the
  // move below.
  const QwRef<QwStorageStream> sql =
      queries->OpenVovStorage("q1", Mode(test::kRead))->OpenVovStream("SQL", Mode(test::kRead));

  EXPECT_FALSE(queries->MoveTo("q1", *waste, "q2x/"));  // the new name is checked too
  EXPECT_EQ(queries->GetError(), IoError::InvalidName);
  // Also shows that the refused move left "q1" in place, since it can still be found here.
  ASSERT_TRUE(queries->MoveTo("q1", *waste, "deleted_0"));
  // The target name is compared without regard to case, so "DELETED_0" meets "deleted_0".
  EXPECT_FALSE(queries->MoveTo("q2", *waste, "DELETED_0"));
  EXPECT_EQ(queries->GetError(), IoError::AlreadyExists);
  // A storage moved into itself would be cut off from the root, so this is refused as a bad
  // parameter.
  EXPECT_FALSE(root.MoveTo("Query", *queries, "inside"));
  EXPECT_EQ(root.GetError(), IoError::InvalidParameter);
  EXPECT_FALSE(queries->Rename("q2", "missing/"));
  EXPECT_FALSE(queries->Rename("nothing", "q3"));
  // The error is that of the last call. The InvalidName and AlreadyExists from earlier calls were
  // not reset, and the newer one replaces them.
  EXPECT_EQ(queries->GetError(), IoError::NotFound);
  ASSERT_TRUE(queries->Rename("q2", "q3"));
  ASSERT_TRUE(root.Remove("old"));
  EXPECT_FALSE(root.Remove("old"));
  EXPECT_EQ(root.GetError(), IoError::NotFound);
  std::string moved(8, '\0');
  EXPECT_EQ(sql->Read(moved.data(), moved.size()), 8u);  // an open stream moves along
  EXPECT_EQ(moved, "select 1");

  // Elements move only within one root; a target in another file is refused even though its name
  // is free there.
  const TempDir other;
  QwStorage foreign(other / "other.kyr", Mode(test::kCreate));
  EXPECT_FALSE(root.MoveTo("Form", foreign, "Form"));
  EXPECT_EQ(root.GetError(), IoError::InvalidParameter);

  ASSERT_TRUE(root.Commit());
  EXPECT_EQ(GsfList(path),
            (std::map<std::string, std::string>{{"Form", "d"},
                                                {"Form/f", "f 5000"},
                                                {"Query", "d"},
                                                {"Query/q3", "d"},
                                                {"Query/q3/SQL", "f 8"},
                                                {"WasteBasket", "d"},
                                                {"WasteBasket/deleted_0", "d"},
                                                {"WasteBasket/deleted_0/SQL", "f 8"}}));
  EXPECT_EQ(GsfCat(path, "WasteBasket/deleted_0/SQL"), "select 1");
  EXPECT_EQ(test::CfbInspector(ReadFile(path)).CheckTrees(), "");
}

TEST(QwStorage, OrdersTheTreesOfManyElementsAsTheContainerDoes) {
  const TempDir dir;
  const std::string path = dir / "many.kyr";
  QwStorage root(path, Mode(test::kCreate));
  std::map<std::string, std::string> expected;
  // Lengths from 1 to 31, mixed case, names beyond ASCII, counts that fill tree levels and not.
  for (int i = 0; i < 300; ++i) {
    // 7919 and 1000 share no factor, so the 300 numbers all differ and no two names can collide,
    // with or without case. For i = 5 the number is 39595 % 1000 = 595, the middle is the accented
    // one and five "q" follow, all in "s5".
    std::string name = std::to_string(i * 7919 % 1000);
    name += i % 3 == 0 ? "abc" : i % 3 == 1 ? "XYZ" : "\xC3\xA9t\xC3\xA9";
    name += std::string(static_cast<std::size_t>(i % 20), i % 2 ? 'q' : 'Q');
    // Spreads 300 names over seven storages: "s0" to "s5" get 43 each and "s6" gets 42, so trees
    // of two different sizes are built.
    const std::string storage = "s" + std::to_string(i % 7);
    ASSERT_TRUE(PutStream(root, storage + "/" + name, "")) << name;
    expected[storage] = "d";
    expected[storage + "/" + name] = "f 0";
  }
  ASSERT_TRUE(root.Commit());
  EXPECT_EQ(GsfList(path), expected);
  // The listing alone cannot show a wrong order among siblings, so the trees in the file are
  // checked as well.
  EXPECT_EQ(test::CfbInspector(ReadFile(path)).CheckTrees(), "");
  QwStorage again(path, Mode(test::kReadRoot));
  EXPECT_EQ(ListTree(again), expected);
}

TEST(QwStorage, KeepsChangesUntilTheRootCommitsAndForgetsThemOnRevert) {
  const TempDir dir;
  const std::string path = dir / "trans.kyr";
  {
    QwStorage root(path, Mode(test::kCreate));
    ASSERT_TRUE(PutStream(root, "Table/t/Dir", ""));
    ASSERT_TRUE(PutStream(root, "Connection", "committed"));
    ASSERT_TRUE(root.Commit());
  }
  const std::string committed = ReadFile(path);
  QwStorage root(path, Mode(test::kUpdate));
  // These objects stay open across the revert and the commits below, to show what becomes of each:
  // one whose element was in the file, and one, `added`, whose element never was.
  const QwRef<QwStorage> tables = root.OpenVovStorage("Table", Mode(test::kWrite));
  const QwRef<QwStorageStream> connection = root.OpenVovStream("Connection", Mode(test::kWrite));
  const QwRef<QwStorage> added = tables->OpenVovStorage("added", Mode(test::kWrite));
  *connection << String("pending");  // still in the stream's buffer
  ASSERT_TRUE(tables->Remove("t"));
  ASSERT_TRUE(tables->Commit());  // a child's commit hands its streams on, but writes no file
  EXPECT_EQ(ReadFile(path), committed);
  // Only the root can revert; a child storage refuses and keeps its pending changes.
  EXPECT_FALSE(tables->Revert());
  EXPECT_EQ(tables->GetError(), IoError::InvalidParameter);

  // Drops the removal of "t", the new storage and the text still in the stream's buffer.
  // "Connection" is back to the 9 bytes of "committed".
  ASSERT_TRUE(root.Revert());
  EXPECT_EQ(ListTree(root),
            (std::map<std::string, std::string>{
                {"Connection", "f 9"}, {"Table", "d"}, {"Table/t", "d"}, {"Table/t/Dir", "f 0"}}));
  // The element behind `added` was never committed, so the object is left without one and reports
  // NotFound.
  EXPECT_EQ(added->OpenVovStream("s", Mode(test::kWrite))->GetError(), IoError::NotFound);
  EXPECT_TRUE(tables->IsStorage("t"));  // the open storage follows the file's state
  // The position had moved with the write that was reverted, so reading starts again from the
  // front.
  connection->Seek(0);
  std::string text(9, '\0');
  EXPECT_EQ(connection->Read(text.data(), text.size()), 9u);
  EXPECT_EQ(text, "committed");

  // Bytes still in a buffer are part of the commit; streams go on after it.
  connection->SetStreamSize(0);
  // The read above left the position at 9; the new text has to begin at 0.
  connection->Seek(0);
  *connection << String("first");
  ASSERT_TRUE(root.Commit());
  // A String is stored as its length in four bytes, lowest first, and then its text: 4 + 5 = 9
  // bytes. The explicit size keeps the zero bytes from ending the literal early.
  EXPECT_EQ(GsfCat(path, "Connection"), std::string("\x05\0\0\0first", 9));
  *connection << String("then");
  ASSERT_TRUE(tables->OpenVovStorage("t2", Mode(test::kWrite))->GetError() == IoError::None);
  ASSERT_TRUE(root.Commit());
  // The second text follows the first, since the commit did not move the position: 9 + 4 + 4 = 17
  // bytes.
  EXPECT_EQ(GsfCat(path, "Connection"), std::string("\x05\0\0\0first\x04\0\0\0then", 17));
  EXPECT_EQ(GsfList(path), test::AsGsfLists({{"Connection", "f 17"},
                                             {"Table", "d"},
                                             {"Table/t", "d"},
                                             {"Table/t/Dir", "f 0"},
                                             {"Table/t2", "d"}}));
}

TEST(QwStorage, WritesNothingWhenACommitChangesNothing) {
  const TempDir dir;
  const std::string path = dir / "same.kyr";
  {
    QwStorage root(path, Mode(test::kCreate));
    ASSERT_TRUE(root.SetClass(test::kDocumentClass, 0, "Lt. Cmd. Data"));
    ASSERT_TRUE(PutStream(root, "Format", Pattern(300)));
    ASSERT_TRUE(PutStream(root, "Form/f", Pattern(9000)));
    ASSERT_TRUE(root.Commit());
  }
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  QwStorage root(path, Mode(test::kUpdate));
  // Writing the same bytes again, setting the same class, opening and closing: no change.
  ASSERT_TRUE(PutStream(root, "Format", Pattern(300)));
  ASSERT_TRUE(PutStream(root, "Form/f", Pattern(9000)));
  ASSERT_TRUE(root.SetClass(test::kDocumentClass, 0, "Lt. Cmd. Data"));
  ASSERT_TRUE(root.OpenVovStorage("Form", Mode(test::kWrite))->GetError() == IoError::None);
  {
    // Counts the write and rename calls made while it is in scope, which covers the commit alone.
    sys::ScopedFaults count({.calls = {sys::SystemCall::Write, sys::SystemCall::Rename}});
    ASSERT_TRUE(root.Commit());
    EXPECT_EQ(sys::CountedCalls(), 0u);
  }
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // A commit that writes puts a new file in place of the old one, so an unchanged inode number
  // means that the file was not replaced.
  EXPECT_EQ(after.st_ino, before.st_ino);
  // Same size but another seed, so the change can be found only by comparing content. It also
  // proves that the inode check above would notice a real write.
  ASSERT_TRUE(PutStream(root, "Format", Pattern(300, 2)));
  ASSERT_TRUE(root.Commit());
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
}

TEST(QwStorageStream, ReadsAndWritesThroughTheStreamOperators) {
  const TempDir dir;
  const std::string path = dir / "stream.kyr";
  {
    QwStorage root(path, Mode(test::kCreate));
    const QwRef<QwStorageStream> stream = root.OpenVovStream("Dir", Mode(test::kWrite));
    // Far less than the records need. With four bytes each for key and length, they take 14 to 16
    // bytes apiece and 7890 in all, so the buffer is emptied several times on the way.
    stream->SetBufferSize(1024);
    // The key is set before the first byte is written, and the reader below sets the same one
    // before its first read.
    stream->SetKey("thirteen char");
    for (std::uint32_t key = 0; key < 500; ++key)
      *stream << key << String("name " + std::to_string(key));
    ASSERT_TRUE(stream->Flush());
    ASSERT_TRUE(root.Commit());
    // Scrambling must not change the length: the size the stream reports is the size that gsf
    // finds in the file.
    EXPECT_EQ(stream->GetSize(), GsfCat(path, "Dir").size());
    EXPECT_TRUE(GsfCat(path, "Dir").find("name 1") == std::string::npos);  // scrambled
  }
  QwStorage root(path, Mode(test::kReadRoot));
  const QwRef<QwStorageStream> stream = root.OpenVovStream("Dir", Mode(test::kRead));
  stream->SetKey("thirteen char");
  for (std::uint32_t expected = 0; expected < 500; ++expected) {
    std::uint32_t key = 0;
    String name;
    *stream >> key >> name;
    ASSERT_EQ(key, expected);
    ASSERT_EQ(name, "name " + std::to_string(expected));
  }
  // The 500 records end exactly at the end of the stream, so one more read is needed to run past
  // it.
  std::uint32_t beyond = 0;
  *stream >> beyond;
  EXPECT_TRUE(stream->IsEof());
  EXPECT_EQ(stream->GetError(), IoError::EndOfData);
  // Uses a fresh stream, because the other one already carries EndOfData.
  const QwRef<QwStorageStream> reader = root.OpenVovStream("Dir", Mode(test::kRead));
  EXPECT_FALSE(reader->SetStreamSize(0));
  EXPECT_EQ(reader->GetError(), IoError::AccessDenied);
}

}  // namespace
}  // namespace kyr
