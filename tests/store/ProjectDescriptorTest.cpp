/*
 * Checks how ProjectDescriptor makes and opens a project folder, working on real files in a
 * scratch folder. The tests call Create or Open and compare the returned project, the state, the
 * last code, the log text and the files left on disk. Utf16File and DescriptorText build
 * descriptor bytes by hand, both as the expected result of Create and as faulty input for Open.
 * One descriptor object carries its state and log from call to call: a failed one refuses work
 * until Reset, while opening one that is already open starts it over.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/ConvertUtf.h"
#include "fakes/ExternalTool.h"
#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "fakes/TestPaths.h"
#include "store/ProjectDescriptor.h"
#include "store/StoreTestUtil.h"
#include "store/krnLib_C.h"
#include "store/krnProject_C.h"

namespace btd {
namespace {

using btd::testing::ReadBytes;
using btd::testing::ScratchFolder;
using btd::testing::SqliteCli;

std::string Log(const ProjectDescriptor& d) { return Utf16ToUtf8(std::u16string(d.GetLog().View())); }

// UTF-16LE with a mark and CR LF, as the program writes its descriptor.
std::string Utf16File(std::u16string_view text) {
  // The two bytes are U+FEFF with the low byte first, which marks the rest as little-endian.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    if (c == u'\n') {
      // The length is given because the literal holds a nul: without it the string would end after
      // the carriage return, and the bytes after it would pair up wrongly. With the two pushes
      // below, one '\n' becomes 0D 00 0A 00.
      bytes += std::string("\r\0", 2);
    }
    // Low byte before high byte, so u'h' (0x68) gives 68 00. The loop goes by code unit, so a
    // surrogate pair would come out as its two units in order.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// The caller's text must end in a newline, because the closing bracket with its four spaces
// follows directly on it.
std::u16string DescriptorText(const std::u16string& attributes) {
  return u"<hvPROJECT\n" + attributes + u"    >\n\n</hvPROJECT>\n";
}

TEST(ProjectDescriptor, CreateWritesTheGoldenDescriptorAndANewStore) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  ProjectDescriptor d;
  krnProject_C* project = d.Create(dir.Wide().c_str(), 0);
  ASSERT_NE(project, nullptr) << Log(d);
  EXPECT_EQ(d.GetState(), ProjectDescriptor::kOpen);
  EXPECT_EQ(d.GetLastCode(), 0);
  EXPECT_EQ(project->GetState(), krnProject_C::kOpen);
  EXPECT_NE(project->GetCurrentMap(), nullptr);
  EXPECT_EQ(Log(d), " Create DB ... \nCreate successfully. \n");
  EXPECT_EQ(std::u16string(d.GetDescriptorPath()), dir.Wide("hvuser.zmv"));
  EXPECT_EQ(std::u16string(d.GetStorePath()), dir.Wide("hvuser.poi"));
  EXPECT_TRUE(d.Commit());

  const std::string golden = ReadBytes(testing::TestSourcePath("store/fixtures/hvuser.zmv"));
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(ReadBytes(dir / "hvuser.zmv"), golden);
  // The status starts at -1, so a run that never reports one fails the check. Without the tool the
  // byte comparison above stands alone.
  if (btd::testing::HaveTool("xmllint")) {
    int status = -1;
    btd::testing::RunCapture("xmllint --noout '" + (dir / "hvuser.zmv").string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
  }
  // The query below comes after Reset, when the descriptor has no project any more, so it reads
  // what was left in the file.
  d.Reset();
  EXPECT_EQ(d.GetState(), ProjectDescriptor::kNone);
  EXPECT_EQ(d.GetProject(), nullptr);
  EXPECT_EQ(d.GetLog().GetCount(), 0);

  SqliteCli cli;
  if (cli.Available()) {
    EXPECT_EQ(cli.Query((dir / "hvuser.poi").string(), "SELECT fName, fMapGlobal FROM Map WHERE fZero=0;"),
              "GLOBAL|1\n");
  }
}

TEST(ProjectDescriptor, OpenReadsWhatCreateWrote) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  {
    ProjectDescriptor d;
    ASSERT_NE(d.Create(dir.Wide().c_str(), 5), nullptr);
    d.Reset();
  }
  // No trailing separator: the paths get one.
  std::u16string folder = dir.Wide();
  folder.pop_back();
  ProjectDescriptor d;
  krnProject_C* project = d.Open(folder.c_str());
  ASSERT_NE(project, nullptr) << Log(d);
  EXPECT_EQ(d.GetLanguage(), 5);  // "German"
  EXPECT_EQ(Log(d), " Generate DB ... \nOpen successfully. \n");
  EXPECT_EQ(std::u16string(d.GetStorePath()), dir.Wide("hvuser.poi"));
  // The store was opened, not made again: one global map.
  int maps = 0;
  for (krnObj_C* o = project->GetLibrary()->FirstObject(kObjMap); o; o = project->GetLibrary()->NextObject(o)) {
    ++maps;
  }
  EXPECT_EQ(maps, 1);
  // Opening again while open starts over.
  EXPECT_NE(d.Open(dir.Wide().c_str()), nullptr);
  // The text holds one opening, not two, which shows that the second Open also dropped the earlier
  // log.
  EXPECT_EQ(Log(d), " Generate DB ... \nOpen successfully. \n");
}

TEST(ProjectDescriptor, EveryLanguageIsWrittenAndOnlyTheFirstElevenRead) {
  const char16_t* names[] = {
      u"EN",      u"SimplifiedChinese", u"TraditionalChinese", u"Dutch",   u"French",  u"German",
      u"Italian", u"Japanese",          u"Portuguese",         u"Russian", u"Spanish", u"Korean"};
  // Indexes 0 to 10 make the round trip from Create to Open. Index 11, "Korean", is written like
  // the others but then refused as a parse failure, so its file is compared before the opening is
  // tried.
  for (int i = 0; i < 12; ++i) {
    ScratchFolder dir;
    ProjectDescriptor d;
    ASSERT_NE(d.Create(dir.Wide().c_str(), i), nullptr) << i;
    d.Reset();
    const std::string expected = Utf16File(DescriptorText(u"    name=\"hvuser\"\n    language=\"" +
                                                          std::u16string(names[i]) + u"\"\n    poi=\"hvuser.poi\"\n"));
    EXPECT_EQ(ReadBytes(dir / "hvuser.zmv"), expected) << i;
    krnProject_C* opened = d.Open(dir.Wide().c_str());
    if (i < 11) {
      EXPECT_NE(opened, nullptr) << i;
      EXPECT_EQ(d.GetLanguage(), i);
    } else {
      EXPECT_EQ(opened, nullptr);
      EXPECT_EQ(d.GetLastCode(), kDescriptorParseFailed);
      EXPECT_EQ(d.GetState(), ProjectDescriptor::kFailed);
      EXPECT_EQ(Log(d), "Error: failed to parse. \n");
    }
  }
  // An index outside the table writes nothing.
  ScratchFolder dir;
  ProjectDescriptor d;
  // 12 is one past the last name. The refusal comes before a store file is made, as the check for
  // "hvuser.poi" shows.
  EXPECT_EQ(d.Create(dir.Wide().c_str(), 12), nullptr);
  EXPECT_EQ(d.GetLastCode(), kDescriptorCreateFailed);
  EXPECT_FALSE(dir.Exists("hvuser.poi"));
}

TEST(ProjectDescriptor, BadDescriptorsFailWith8950) {
  // The first case is not well-formed XML, since its end tag does not match the start tag. The
  // others are well-formed and are refused for their content: an unknown attribute, a language
  // that is written but not read, a missing "poi", and a root element of another name.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"malformed", Utf16File(u"<hvPROJECT\n    name=\"hvuser\"\n    poi=\"hvuser.poi\"\n    >\n\n</hvPROJ>\n")},
      {"extra attribute", Utf16File(DescriptorText(u"    name=\"hvuser\"\n    language=\"EN\"\n    poi=\"hvuser.poi\"\n"
                                                   u"    owner=\"me\"\n"))},
      {"Korean", Utf16File(DescriptorText(u"    name=\"hvuser\"\n    language=\"Korean\"\n    poi=\"hvuser.poi\"\n"))},
      {"no poi", Utf16File(DescriptorText(u"    name=\"hvuser\"\n    language=\"EN\"\n"))},
      {"other root", Utf16File(u"<project name=\"hvuser\" poi=\"hvuser.poi\"/>\n")},
  };
  for (const Case& c : cases) {
    ScratchFolder dir;
    dir.WriteFile("hvuser.zmv", c.bytes);
    ProjectDescriptor d;
    EXPECT_EQ(d.Open(dir.Wide().c_str()), nullptr) << c.what;
    EXPECT_EQ(d.GetLastCode(), kDescriptorParseFailed) << c.what;
    EXPECT_EQ(d.GetState(), ProjectDescriptor::kFailed) << c.what;
    EXPECT_EQ(d.GetProject(), nullptr) << c.what;
    EXPECT_EQ(Log(d), "Error: failed to parse. \n") << c.what;
    EXPECT_FALSE(dir.Exists("hvuser.poi")) << c.what;  // no store was made
  }
}

TEST(ProjectDescriptor, LanguageMayBeMissingAndAttributesComeInAnyOrder) {
  ScratchFolder dir;
  // No language gives index 0, the same as "EN". The order here is the reverse of what Create
  // writes.
  dir.WriteFile("hvuser.zmv", Utf16File(DescriptorText(u"    poi=\"x.poi\"\n    name=\"other\"\n")));
  ProjectDescriptor d;
  ASSERT_NE(d.Open(dir.Wide().c_str()), nullptr) << Log(d);
  EXPECT_EQ(d.GetLanguage(), 0);
  // The store is always the folder's "hvuser.poi", whatever the descriptor names.
  EXPECT_TRUE(dir.Exists("hvuser.poi"));
  EXPECT_FALSE(dir.Exists("x.poi"));
}

TEST(ProjectDescriptor, AFailedOpenNeedsAResetBeforeTheNext) {
  ScratchFolder dir;
  ProjectDescriptor d;
  EXPECT_FALSE(d.Commit());
  // The first failure comes from parsing. The second call stops earlier, because the object is
  // still in its failed state: the code changes to the init failure and a second line joins the
  // log instead of replacing it.
  EXPECT_EQ(d.Open(dir.Wide().c_str()), nullptr);  // no descriptor file
  EXPECT_EQ(d.GetLastCode(), kDescriptorParseFailed);
  EXPECT_EQ(d.Open(dir.Wide().c_str()), nullptr);
  EXPECT_EQ(d.GetLastCode(), kDescriptorInitFailed);
  EXPECT_EQ(Log(d), "Error: failed to parse. \nError: init project failed. \n");
  EXPECT_FALSE(d.Commit());
  d.Reset();
  ASSERT_NE(d.Create(dir.Wide().c_str(), 0), nullptr);
  d.Reset();
  EXPECT_NE(d.Open(dir.Wide().c_str()), nullptr);
  EXPECT_EQ(d.Open(nullptr), nullptr);  // Open resets an open descriptor first, then has no folder
  EXPECT_EQ(d.GetLastCode(), kDescriptorInitFailed);
}

TEST(ProjectDescriptor, AStoreThatCannotBeOpenedGives12531) {
  ScratchFolder dir;
  dir.WriteFile("hvuser.zmv", Utf16File(DescriptorText(u"    name=\"hvuser\"\n    language=\"EN\"\n"
                                                       u"    poi=\"hvuser.poi\"\n")));
  // The descriptor is valid, so the failure must come from the store: a run of 'x' lacks the
  // header that SQLite expects at the start of a database.
  dir.WriteFile("hvuser.poi", std::string(4096, 'x'));  // not a database
  ProjectDescriptor d;
  EXPECT_EQ(d.Open(dir.Wide().c_str()), nullptr);
  EXPECT_EQ(d.GetLastCode(), kDescriptorStoreFailed);
  EXPECT_EQ(d.GetState(), ProjectDescriptor::kFailed);
  // Searching from position 0 tests for a prefix. Text between the opening line and the error line
  // is deliberately left unchecked.
  EXPECT_EQ(Log(d).rfind(" Generate DB ... \n", 0), 0u) << Log(d);
  EXPECT_NE(Log(d).find("Error: failed to generate DB. \n"), std::string::npos);
}

}  // namespace
}  // namespace btd
