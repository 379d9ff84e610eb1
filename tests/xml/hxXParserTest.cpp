#include <gtest/gtest.h>

#include <cstdlib>

#include "base/ConvertUtf.h"
#include "fakes/ExternalTool.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TestText.h"
#include "xml/hxXParser_C.h"

namespace btd {
namespace {

using btd::testing::ScratchFolder;

// UTF-16LE with a byte-order mark and CR LF line ends, as the program's own XML files are.
std::string Utf16File(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    if (c == u'\n') {
      bytes += std::string("\r\0", 2);
    }
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

std::string Narrow(const std::u16string& s) { return testing::Utf8(s); }

const hxXDtdRow kDescriptorTable[] = {
    {u"hvPROJECT", 0, u"", 3, u"name:S;language:S;poi:S", 0},
    {nullptr, 0, nullptr, 0, nullptr, 0},
};

const char16_t kDescriptor[] =
    u"<hvPROJECT\n    name=\"hvuser\"\n    language=\"EN\"\n    poi=\"hvuser.poi\"\n    >\n\n</hvPROJECT>\n";

TEST(hxXParser, ReadsTheDescriptorAgainstItsTable) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("hvuser.zmv", Utf16File(kDescriptor));
  std::u16string path = tmp.Wide("hvuser.zmv");
  hxXParser_C parser(nullptr, kDescriptorTable);
  EXPECT_TRUE(parser.IsValidating());
  ASSERT_TRUE(parser.ParseFile(path.c_str())) << Narrow(parser.GetLog().str());
  EXPECT_EQ(parser.GetLog().str(), u"--- Parsing " + path + u" successed. \n");
  const hxXElement* root = parser.GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(std::u16string(root->name), u"hvPROJECT");
  EXPECT_EQ(root->kind, kXmlElement);
  EXPECT_EQ(root->depth, 0);
  EXPECT_EQ(root->attributeCount, 3);
  EXPECT_EQ(root->textCount, 0);  // blank lines make no text nodes
  std::vector<std::pair<std::u16string, std::u16string>> attrs;
  for (const hxXAttribute* a = root->firstAttribute; a; a = a->Next()) {
    EXPECT_EQ(a->depth, 1);
    EXPECT_EQ(a->parent, root);
    attrs.emplace_back(a->name, a->value);
  }
  EXPECT_EQ(attrs, (std::vector<std::pair<std::u16string, std::u16string>>{
                       {u"name", u"hvuser"}, {u"language", u"EN"}, {u"poi", u"hvuser.poi"}}));
}

TEST(hxXParser, ValidationFailuresStopWithLineAndColumn) {
  struct Case {
    const char* name;
    std::u16string body;
    std::u16string firstLine;
  } cases[] = {
      {"unknown tag", u"<hvPROJECT name=\"a\">\n  <bad/>\n</hvPROJECT>\n",
       u"Error: Invalid tag name bad (ln:2, col:2).\n"},
      {"extra attribute", u"<hvPROJECT name=\"a\" extra=\"1\"/>\n",
       u"Error: Invalid tag (hvPROJECT) attribute extra=1 (ln:1, col:0).\n"},
      {"text where none is allowed", u"<hvPROJECT name=\"a\">\n  words\n</hvPROJECT>\n",
       u"Error: invalid characters   words in tag (hvPROJECT) (ln:2, col:0).\n"},
      {"malformed", u"<hvPROJECT name=\"a\">\n</other>\n", u"Error: mismatched tag (ln:2, col:2).\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder tmp;
    ASSERT_TRUE(tmp.ok());
    tmp.WriteFile("f.zmv", Utf16File(c.body));
    std::u16string path = tmp.Wide("f.zmv");
    hxXParser_C parser(nullptr, kDescriptorTable);
    EXPECT_FALSE(parser.ParseFile(path.c_str())) << c.name;
    EXPECT_EQ(Narrow(parser.GetLog().str()), Narrow(c.firstLine + u"--- Parsing " + path + u" failed. \n")) << c.name;
  }
}

TEST(hxXParser, MissingFileAndBrokenTable) {
  hxXParser_C parser(nullptr, kDescriptorTable);
  EXPECT_FALSE(parser.ParseFile(u"/no/such/file.zmv"));
  EXPECT_EQ(parser.GetLog().str(), u"Error: open /no/such/file.zmv file failed.\n");

  const hxXDtdRow broken[] = {
      {u"root", 0, u"", 3, u"a:S;b:S", 0},
      {u"kid", 1, u"nowhere", 1, u"x:Q", 0},
      {u"two", 2, u"root", 0, u"", 0},
      {nullptr, 0, nullptr, 0, nullptr, 0},
  };
  hxXParser_C bad(nullptr, broken);
  EXPECT_TRUE(bad.TableFailed());
  std::u16string expected =
      u"Error: (DTD table) attribute no (3), and list (a:S;b:S) are not consistent in tag (root)\n"
      u"Error: (DTD table) can not find the parent tag (nowhere) of tag (kid)\n"
      u"Error: (DTD table), wrong attribute data (x:Q).\n"
      u"Error: (DTD table) parent no (2), and list (root) are not consistent in tag (two)\n";
  EXPECT_EQ(Narrow(bad.GetLog().str()), Narrow(expected));
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("ok.xml", Utf16File(u"<root/>"));
  EXPECT_FALSE(bad.ParseFile(tmp.Wide("ok.xml").c_str()));
  EXPECT_EQ(bad.GetLog().str(), expected + u"--- Parsing failed on init DTD table. \n");
}

TEST(hxXParser, ParentsAndTextRules) {
  const hxXDtdRow table[] = {
      {u"a", 0, u"", 1, u"k:F:1:2", 0},
      {u"b", 1, u" a ", 0, u"", 1},
      {nullptr, 0, nullptr, 0, nullptr, 0},
  };
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("good.xml", Utf16File(u"<a k=\"9\">\n  <b>Z\u00fcrich &amp; \U0001F600</b>\n  <b/>\n</a>\n"));
  tmp.WriteFile("rootb.xml", Utf16File(u"<b/>\n"));
  hxXParser_C parser(nullptr, table);
  ASSERT_TRUE(parser.ParseFile(tmp.Wide("good.xml").c_str())) << Narrow(parser.GetLog().str());
  const hxXElement* a = parser.GetRoot();
  ASSERT_EQ(a->childCount, 2);
  const hxXElement* b = a->firstChild;
  EXPECT_EQ(b->depth, 1);
  EXPECT_EQ(b->parent, a);
  EXPECT_EQ(b->Next(), a->lastChild);
  std::u16string text;
  for (const hxXText* t = b->firstText; t; t = t->Next()) {
    EXPECT_EQ(t->depth, 2);
    text += t->text;
  }
  EXPECT_EQ(text, u"Z\u00fcrich & \U0001F600");

  hxXParser_C second(nullptr, table);
  EXPECT_FALSE(second.ParseFile(tmp.Wide("rootb.xml").c_str()));
  EXPECT_EQ(second.GetLog().str().substr(0, 30), u"Error: Invalid tag name b (ln:");
}

TEST(hxXParser, WithoutTableAnyTreeIsKeptAndPooledTextsAreShared) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("t.xml",
                Utf16File(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<r><x n=\"v\"/><x n=\"v\">t</x></r>"));
  StringPool pool;
  hxXParser_C parser(&pool, nullptr);
  ASSERT_TRUE(parser.ParseFile(tmp.Wide("t.xml").c_str())) << Narrow(parser.GetLog().str());
  const hxXElement* r = parser.GetRoot();
  ASSERT_EQ(r->childCount, 2);
  EXPECT_EQ(r->firstChild->name, r->lastChild->name);  // interned: one pointer
  EXPECT_EQ(r->firstChild->firstAttribute->value, pool.Intern(u"v"));
  EXPECT_EQ(std::u16string(r->lastChild->firstText->text), u"t");
  size_t total = 0;
  size_t used = parser.GetMemoryUse(&total);
  EXPECT_GT(used, 0u);
  EXPECT_GE(total, 4096u);
}

TEST(hxXParser, LongFilesArriveInPiecesAndFillManyChunks) {
  std::u16string body = u"<r>\n";
  for (int i = 0; i < 3000; ++i) {
    body += u"  <item n=\"" + Utf8ToUtf16(std::to_string(i)) + u"\">\u00e9t\u00e9</item>\n";
  }
  body += u"</r>\n";
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("long.xml", Utf16File(body));
  hxXParser_C parser(nullptr, nullptr);
  ASSERT_TRUE(parser.ParseFile(tmp.Wide("long.xml").c_str())) << Narrow(parser.GetLog().str());
  const hxXElement* r = parser.GetRoot();
  ASSERT_EQ(r->childCount, 3000);
  int n = 0;
  for (const hxXElement* e = r->firstChild; e; e = e->Next(), ++n) {
    ASSERT_EQ(std::u16string(e->firstAttribute->value), Utf8ToUtf16(std::to_string(n)));
    std::u16string text;
    for (const hxXText* t = e->firstText; t; t = t->Next()) {
      text += t->text;
    }
    ASSERT_EQ(text, u"\u00e9t\u00e9");
  }
  size_t total = 0;
  parser.GetMemoryUse(&total);
  EXPECT_GT(total, 40u * 4096u);
}

TEST(hxXParser, WriterIndentsAttributesAndChildren) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("in.xml", Utf16File(u"<a x=\"1\"><b/></a>"));
  hxXParser_C parser(nullptr, nullptr);
  EXPECT_FALSE(parser.WriteFile(tmp.Wide("none.xml").c_str()));
  ASSERT_TRUE(parser.ParseFile(tmp.Wide("in.xml").c_str()));
  ASSERT_TRUE(parser.WriteFile(tmp.Wide("out.xml").c_str()));
  EXPECT_EQ(tmp.ReadFile("out.xml"), Utf16File(u"<a\n  x=\"1\"\n  >\n  <b>\n  </b>\n</a>\n"));

  // Values come back escaped, so the file reads again to the same tree.
  tmp.WriteFile("amp.xml", Utf16File(u"<a v=\"&lt;&amp;&quot;\"/>"));
  hxXParser_C amp(nullptr, nullptr);
  ASSERT_TRUE(amp.ParseFile(tmp.Wide("amp.xml").c_str()));
  ASSERT_TRUE(amp.WriteFile(tmp.Wide("amp-out.xml").c_str()));
  hxXParser_C again(nullptr, nullptr);
  ASSERT_TRUE(again.ParseFile(tmp.Wide("amp-out.xml").c_str())) << Narrow(again.GetLog().str());
  EXPECT_EQ(std::u16string(again.GetRoot()->firstAttribute->value), u"<&\"");

  if (testing::HaveTool("xmllint")) {
    std::string cmd = "xmllint --noout '" + (tmp / "out.xml").string() + "' '" + (tmp / "amp-out.xml").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

TEST(hxXParser, WriterHandlesSiblingsAfterDeepChildrenAndAnyDepth) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("in.xml", Utf16File(u"<a><b><c/></b><d/></a>"));
  hxXParser_C parser(nullptr, nullptr);
  ASSERT_TRUE(parser.ParseFile(tmp.Wide("in.xml").c_str()));
  ASSERT_TRUE(parser.WriteFile(tmp.Wide("out.xml").c_str()));
  EXPECT_EQ(tmp.ReadFile("out.xml"), Utf16File(u"<a>\n  <b>\n    <c>\n    </c>\n  </b>\n  <d>\n  </d>\n</a>\n"));

  // Nesting far deeper than a stack frame per level would allow.
  constexpr int kLevels = 200000;
  std::string deep;
  for (int i = 0; i < kLevels; ++i) {
    deep += "<e>";
  }
  for (int i = 0; i < kLevels; ++i) {
    deep += "</e>";
  }
  tmp.WriteFile("deep.xml", deep);
  hxXParser_C reader(nullptr, nullptr);
  ASSERT_TRUE(reader.ParseFile(tmp.Wide("deep.xml").c_str()));
  ASSERT_TRUE(reader.WriteFile(tmp.Wide("deep-out.xml").c_str()));
  hxXParser_C again(nullptr, nullptr);
  ASSERT_TRUE(again.ParseFile(tmp.Wide("deep-out.xml").c_str()));
  int depth = 0;
  for (const hxXElement* e = again.GetRoot(); e; e = e->firstChild) {
    ++depth;
  }
  EXPECT_EQ(depth, kLevels);
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

TEST(hxXmlDeathTest, CallsWithoutAParserAreProgrammingErrors) {
  hxXml_A handler;
  EXPECT_FALSE(handler.HasParser());
  EXPECT_EXIT(handler.GetErrorCode(), ::testing::ExitedWithCode(1), "");
  ASSERT_TRUE(handler.CreateParser("", 0));
  EXPECT_TRUE(handler.Parse("<a/>", -1, true, 1));
  EXPECT_EQ(handler.GetErrorCode(), 0);
  EXPECT_EQ(handler.GetErrorText(4), u"not well-formed (invalid token)");
  handler.FreeParser();
  EXPECT_FALSE(handler.HasParser());
}

}  // namespace
}  // namespace btd
