/*
 * Checks how INetURLObject turns file URLs into paths and back, tells URLs from plain names and
 * resolves references against a base document, and how JkxIniManager replaces path variables in
 * such texts. A URL object is filled first and then asked for its protocol, main URL and file
 * name, which is empty when the URL names no local file. The tests that set variables or paths use
 * managers of their own and leave the shared one unchanged.
 */
#include "kyr/platform/io/url_object.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kyr/platform/io/ini_manager.h"

namespace kyr {
namespace {

TEST(INetURLObject, TurnsFileURLsIntoPathsAndBack) {
  struct Case {
    const char* url;
    const char* path;
    const char* main;
  };
  // Escapes are decoded just once, so %251 becomes %1. A plain question mark is part of the file
  // name and is written back as %3F, and %zz, which is no escape, stays as text and is written as
  // %25zz.
  for (const Case& c :
       {Case{"file:///data/db", "/data/db", "file:///data/db"},
        Case{"FILE://localhost/data/db", "/data/db", "file:///data/db"},
        Case{"file:/data/./x/../db", "/data/db", "file:///data/db"},
        Case{"file:///my%20data/t%251.dbf", "/my data/t%1.dbf", "file:///my%20data/t%251.dbf"},
        Case{"file:///data/t?.dbf", "/data/t?.dbf", "file:///data/t%3F.dbf"},
        Case{"file:///caf%C3%A9/%zz", "/caf\xC3\xA9/%zz", "file:///caf%C3%A9/%25zz"}}) {
    const INetURLObject url(c.url);
    EXPECT_EQ(url.GetProtocol(), INetProtocol::File) << c.url;
    EXPECT_EQ(url.PathToFileName(), c.path) << c.url;
    EXPECT_EQ(url.GetMainURL(), c.main) << c.url;
    EXPECT_EQ(INetURLObject(url.GetMainURL()).PathToFileName(), c.path) << c.url;
  }
}

TEST(INetURLObject, TellsURLsFromPlainNames) {
  EXPECT_FALSE(INetURLObject().SetURL("sales"));
  EXPECT_FALSE(INetURLObject().SetURL("/data/sales.kyr"));
  EXPECT_FALSE(INetURLObject().SetURL(""));
  const INetURLObject web("http://host/x");
  EXPECT_EQ(web.GetProtocol(), INetProtocol::Other);
  EXPECT_EQ(web.PathToFileName(), "");
  // The protocol alone does not promise a path: a file on another host gives an empty one.
  const INetURLObject remote("file://otherhost/data");
  EXPECT_EQ(remote.GetProtocol(), INetProtocol::File);
  EXPECT_EQ(remote.PathToFileName(), "");
  // Naming a protocol makes a plain name acceptable, and a relative one is completed with the
  // current directory.
  const INetURLObject smart("data/sales", INetProtocol::File);
  EXPECT_EQ(smart.GetProtocol(), INetProtocol::File);
  EXPECT_EQ(smart.PathToFileName(), std::filesystem::current_path().string() + "/data/sales");
  EXPECT_EQ(static_cast<int>(INetProtocol::File), 3);
}

TEST(INetURLObject, ResolvesReferencesAgainstADocument) {
  // The last segment is the document itself, so references start from /docs, and ../shared/x.dbf
  // leads to /shared/x.dbf.
  const INetURLObject base("/docs/sales.kyr", INetProtocol::File);
  struct Case {
    const char* reference;
    const char* path;
  };
  for (const Case& c : {Case{"data", "/docs/data"}, Case{"../shared/x.dbf", "/shared/x.dbf"},
                        Case{"/abs/dir", "/abs/dir"}, Case{"file:///other/dir", "/other/dir"},
                        Case{"./a b/", "/docs/a b"}}) {
    INetURLObject result;
    EXPECT_TRUE(base.GetNewAbsURL(c.reference, result)) << c.reference;
    EXPECT_EQ(result.GetProtocol(), INetProtocol::File);
    EXPECT_EQ(result.PathToFileName(), c.path) << c.reference;
  }
  INetURLObject result;
  EXPECT_TRUE(base.GetNewAbsURL("http://host/x", result));
  EXPECT_EQ(result.GetProtocol(), INetProtocol::Other);
  // The result still holds the URL of the call before, and a failed call must reset it.
  EXPECT_FALSE(INetURLObject("http://host/").GetNewAbsURL("data", result));
  EXPECT_EQ(result.GetProtocol(), INetProtocol::NotValid);
}

TEST(JkxIniManager, SubstitutesPathVariablesAndGivesPaths) {
  JkxIniManager manager;
  manager.SetPathVar("data", "/srv/data");
  manager.SetPathVar("spaced", "/a b");
  struct Case {
    const char* text;
    String result;
  };
  // A text that starts with file: comes out as a path with its escapes decoded, and an unknown or
  // unclosed variable stays as written.
  for (const Case& c :
       {Case{"$(data)/db", "/srv/data/db"}, Case{"file:///$(data)/db", "/srv/data/db"},
        Case{"file:$(spaced)/x%20y", "/a b/x y"}, Case{"$(unknown)/db", "$(unknown)/db"},
        Case{"$(data", "$(data"}, Case{"$(data)$(data)", "/srv/data/srv/data"},
        Case{"plain/db", "plain/db"},
        Case{"$(prog)/kstart", manager.GetProgramPath() + "/kstart"}}) {
    EXPECT_EQ(manager.SubstPathVars(c.text), c.result) << c.text;
  }
  manager.SetPathVar("loop", "$(loop)");
  // A value that names its own variable must not be replaced without end.
  EXPECT_EQ(manager.SubstPathVars("$(loop)"), "$(loop)");
}

TEST(JkxIniManager, KnowsTheProgramDirectory) {
  JkxIniManager manager;
  EXPECT_EQ(manager.GetProgramPath(),
            std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
  manager.SetProgramPath("/opt/app/program");
  EXPECT_EQ(manager.GetProgramPath(), "/opt/app/program");
  EXPECT_EQ(&JkxAppIniManagerProperty::GetIniManager(), &JkxAppIniManagerProperty::GetIniManager());
}

}  // namespace
}  // namespace kyr
