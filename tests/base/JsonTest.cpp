// JSON value, writer and reader.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/ConvertUtf.h"
#include "base/JsonReader.h"
#include "base/JsonValue.h"
#include "fakes/ExternalTool.h"

namespace btd {
namespace {

std::string Utf8(const std::u16string& s) { return Utf16ToUtf8(s); }

// The length is passed along, so a zero unit inside the text does not end it. Errors stay in the
// reader after the call, which is why the caller creates the reader and inspects it afterwards.
std::unique_ptr<JsonValue> Parse(JsonReader& reader, const std::u16string& text) {
  return reader.ParseWide(text.data(), text.size());
}

// Keeps the order in which the errors were reported and drops line and column, for tests that
// compare the kind of failure alone.
std::vector<int> Codes(const JsonReader& reader) {
  std::vector<int> codes;
  for (const JsonError& e : reader.GetErrors()) {
    codes.push_back(e.code);
  }
  return codes;
}

TEST(JsonWriterTest, ObjectsSortKeysAndCarryTheirBlanks) {
  JsonValue root;
  root.SetObject();
  // Insert takes over the heap value when it succeeds, so nothing is deleted here. Key b goes in
  // before a to show that the written order comes from the keys and not from the insertions.
  ASSERT_TRUE(root.Insert(u"b", new JsonValue(JsonValue::JsonValueFromInt(2))));
  auto* array = new JsonValue(JsonValue::JsonValueOfType(kJsonArray));
  JsonValue t;
  t.SetBool(1);
  ASSERT_TRUE(array->AppendCopy(t));
  // A literal whose kind was not chosen is written as null.
  ASSERT_TRUE(array->Append(new JsonValue(JsonValue::JsonValueOfType(kJsonLiteral))));
  ASSERT_TRUE(root.Insert(u"a", array));
  // Objects and arrays each put a blank outside both of their brackets. The nested array therefore
  // has two blanks on either side, one from the object around it and one of its own.
  EXPECT_EQ(root.ToText(u"", true), u" { \"a\" :  [ true , null ]  , \"b\" : 2 } ");

  JsonValue plain;
  plain.SetObject();
  plain.GetMember(u"k")->SetText(u"x");
  // With false as second argument a text value loses its quotes while its key keeps them, so the
  // result is no longer valid JSON.
  EXPECT_EQ(plain.ToText(u"", false), u" { \"k\" : x } ");

  JsonValue empty;
  empty.SetArray();
  EXPECT_EQ(empty.ToText(u"", true), u" [  ] ");
  empty.SetObject();
  EXPECT_EQ(empty.ToText(u"", true), u" {  } ");

  JsonValue pretty;
  pretty.SetArray();
  pretty.SetPretty(true);
  pretty.AppendCopy(JsonValue::JsonValueFromInt(1));
  pretty.AppendCopy(JsonValue::JsonValueFromInt(2));
  EXPECT_EQ(pretty.ToText(u"", true), u" [ 1 , \n2 ] ");
  // Copying does not carry the pretty flag over, so the copy is written without the line break
  // after the comma.
  JsonValue copied(pretty);
  EXPECT_FALSE(copied.IsPretty());
  EXPECT_EQ(copied.ToText(u"", true), u" [ 1 , 2 ] ");
}

TEST(JsonWriterTest, NumbersLiteralsAndFallback) {
  struct Case {
    JsonValue value;
    std::u16string text;
  };
  JsonValue literalFalse;
  literalFalse.SetLiteral(kJsonFalse);
  // Doubles get 16 digits after the point and no exponent, even for 1e20; integers get no point at
  // all. JsonValueFromInt64 takes the low half first: 0xFFFFFFFF with high half 0x7FFFFFFF is 2^63
  // - 1, and 0 with 0x80000000 is -2^63. JSON has no form for NaN or infinity, so both become
  // null. The fallback text appears just for the value without a type.
  Case cases[] = {
      {JsonValue::JsonValueFromDouble(1.5), u"1.5000000000000000"},
      {JsonValue::JsonValueFromInt(-7), u"-7"},
      {JsonValue::JsonValueFromDouble(1e20), u"100000000000000000000.0000000000000000"},
      {JsonValue::JsonValueFromDouble(-0.25), u"-0.2500000000000000"},
      {JsonValue::JsonValueFromInt64(0xFFFFFFFFu, 0x7FFFFFFFu), u"9223372036854775807"},
      {JsonValue::JsonValueFromInt64(0u, 0x80000000u), u"-9223372036854775808"},
      {JsonValue::JsonValueFromLong(-3L), u"-3"},
      {JsonValue::JsonValueFromFloat(0.5f), u"0.5000000000000000"},
      {JsonValue::JsonValueFromDouble(NAN), u"null"},
      {JsonValue::JsonValueFromDouble(INFINITY), u"null"},
      {std::move(literalFalse), u"false"},
      {JsonValue(), u"fallback"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.ToText(u"fallback", true), c.text);
  }
}

TEST(JsonWriterTest, EscapesWhatWouldBreakTheText) {
  // The hex escapes end at g and i because these are not hex digits. A letter from a to f in their
  // place would be read as part of the escape and change the character.
  JsonValue s = JsonValue::JsonValueFromText(u"a\"b\\c\nd\re\tf\x01g</script><!--h\xD800i");
  EXPECT_EQ(s.ToText(u"", true), u"\"a\\\"b\\\\c\\nd\\re\\tf\\u0001g\\u003c/script>\\u003c!--h\\ud800i\"");
  // A surrogate pair stays as it is; a lone slash is not escaped.
  EXPECT_EQ(JsonValue::JsonValueFromText(u"\U0001F600/x").ToText(u"", true), u"\"\U0001F600/x\"");
  // Keys are escaped too, even without value escaping.
  JsonValue o;
  o.SetObject();
  o.GetMember(u"q\"</")->SetText(u"v");
  EXPECT_EQ(o.ToText(u"", false), u" { \"q\\\"\\u003c/\" : v } ");
}

TEST(JsonWriterTest, MembersWithoutValueAreLeftOut) {
  JsonValue o;
  o.SetObject();
  o.GetMember(u"x");  // a look-up adds an empty member
  o.GetMember(u"y")->SetInt(1);
  EXPECT_EQ(o.ToText(u"", true), u" { \"y\" : 1 } ");
  // x sorts before y and z after it, so the two checks cover a skipped member at either end;
  // neither may leave a stray comma.
  o.GetMember(u"z");
  EXPECT_EQ(o.ToText(u"", true), u" { \"y\" : 1 } ");
  JsonValue a;
  a.SetArray();
  // In an array an element without value is written as null instead of being skipped, so the 4
  // keeps its index 1.
  a.Append(new JsonValue());
  a.AppendCopy(JsonValue::JsonValueFromInt(4));
  EXPECT_EQ(a.ToText(u"", true), u" [ null , 4 ] ");
}

// Every kind of value, written by us and read by Python's json module.
TEST(JsonWriterTest, PythonJsonReadsOurText) {
  if (!testing::HaveTool("python3")) {
    GTEST_SKIP() << "python3 not available";
  }
  JsonValue root;
  root.SetObject();
  root.GetMember(u"text")->SetText(u"ctl \x01\x02\x1F\b\f\t\n\r \"q\" \\ </script> \u00E9 \U0001F600");
  // Narrow text is read as Windows-1252, where byte 0x80 is the euro sign U+20AC and 0xE9 is
  // U+00E9.
  root.GetMember(u"narrow")->SetNarrowText("\x80 caf\xE9");
  // This is -(2^53 + 1), which a double cannot hold. A detour through floating point in the writer
  // would change the last digit.
  root.GetMember(u"int")->SetInt64(int64_t{-9007199254740993});
  root.GetMember(u"double")->SetDouble(-1234.5);
  root.GetMember(u"huge")->SetDouble(1e300);
  root.GetMember(u"nan")->SetDouble(NAN);
  root.GetMember(u"t")->SetBool(1);
  root.GetMember(u"f")->SetBool(0);
  // SetBool knows 0 and 1; other numbers such as 7 give null.
  root.GetMember(u"n")->SetBool(7);
  root.GetMember(u"missing");
  root.GetMember(u"emptyArray")->SetArray();
  root.GetMember(u"emptyObject")->SetObject();
  JsonValue* list = root.GetMember(u"list");
  list->SetArray();
  list->Append(new JsonValue());
  list->AppendCopy(JsonValue::JsonValueFromText(u""));
  auto* inner = new JsonValue(JsonValue::JsonValueOfType(kJsonObject));
  inner->GetMember(u"deep")->SetArray();
  inner->GetMember(u"deep")->AppendCopy(JsonValue::JsonValueFromInt(1));
  // The line breaks of pretty output are plain white space to a JSON parser, so Python's answer
  // must not change.
  inner->SetPretty(true);
  inner->GetMember(u"gone");
  list->Append(inner);
  root.GetMember(u"\x07key")->SetInt(3);

  std::string tmpl = (std::filesystem::temp_directory_path() / "btd-json-XXXXXX").string();
  // mkstemp replaces the X characters inside tmpl itself, so tmpl holds the real file name from
  // here on. The descriptor is not needed, as the text is written through a stream opened by name.
  int fd = mkstemp(tmpl.data());
  ASSERT_GE(fd, 0);
  close(fd);
  {
    // The inner block closes the stream, and with that flushes it, before Python opens the file.
    std::ofstream out(tmpl, std::ios::binary);
    out << Utf8(root.ToText(u"", true));
  }
  // Python answers with a canonical dump of what it read.
  std::string cmd =
      "python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1], encoding=\"utf-8\")), "
      "sort_keys=True, ensure_ascii=True))' " +
      tmpl;
  int status = 0;
  std::string answer = testing::RunCapture(cmd, &status);
  // The file is removed before the assertion, since a failing ASSERT leaves the test at once and
  // would leave the file behind.
  std::filesystem::remove(tmpl);
  ASSERT_EQ(status, 0) << answer;
  // Neither "missing" nor "gone" shows up, as both were looked up and not set. Python prints
  // U+1F600 as a surrogate pair because of ensure_ascii, and print adds the final line break.
  EXPECT_EQ(answer,
            "{\"\\u0007key\": 3, \"double\": -1234.5, \"emptyArray\": [], \"emptyObject\": {}, \"f\": false, "
            "\"huge\": 1e+300, \"int\": -9007199254740993, \"list\": [null, \"\", {\"deep\": [1]}], \"n\": null, "
            "\"nan\": null, \"narrow\": \"\\u20ac caf\\u00e9\", \"t\": true, "
            "\"text\": \"ctl \\u0001\\u0002\\u001f\\b\\f\\t\\n\\r \\\"q\\\" \\\\ </script> \\u00e9 "
            "\\ud83d\\ude00\"}\n");
}

TEST(JsonValueTest, AccessorsAndSetters) {
  JsonValue b;
  b.SetBool(1);
  EXPECT_EQ(b.ToText(u"", true), u"true");
  b.SetBool(0);
  EXPECT_EQ(b.ToText(u"", true), u"false");
  b.SetBool(2);
  EXPECT_EQ(b.ToText(u"", true), u"null");

  // The argument is the answer for values that hold no number. Doubles are cut toward zero, so
  // -2.7 gives -2 and not -3.
  EXPECT_EQ(JsonValue::JsonValueFromText(u"s").GetInt64(5), 5);
  EXPECT_EQ(JsonValue::JsonValueFromDouble(-2.7).GetInt64(5), -2);
  EXPECT_EQ(JsonValue::JsonValueFromInt(9).GetDouble(0.5), 9.0);
  EXPECT_EQ(JsonValue::JsonValueFromText(u"s").GetDouble(0.5), 0.5);
  JsonValue lit;
  lit.SetLiteral(kJsonTrue);
  EXPECT_EQ(lit.GetInt64(5), 1);
  // A null literal counts as the number 0; the default of 5 is not used for it.
  lit.SetLiteral(kJsonNull);
  EXPECT_EQ(lit.GetInt64(5), 0);

  JsonValue v;
  v = 3;
  EXPECT_EQ(v.GetType(), kJsonInt64);
  v = 2.5;
  EXPECT_EQ(v.GetType(), kJsonDouble);
  v = "\x80";
  ASSERT_NE(v.GetString(), nullptr);
  EXPECT_EQ(*v.GetString(), u"\u20AC");
  v = u"w";
  EXPECT_EQ(*v.GetString(), u"w");
  v = std::u16string(u"x");
  EXPECT_EQ(*v.GetString(), u"x");
  // Reset empties the content but keeps the type, so the string is still there and is empty. Clear
  // drops the type as well, and after that Reset has nothing to empty and returns false.
  EXPECT_TRUE(v.Reset());
  EXPECT_EQ(*v.GetString(), u"");
  v.Clear();
  EXPECT_EQ(v.GetType(), kJsonInvalid);
  EXPECT_FALSE(v.Reset());
  EXPECT_EQ(JsonValue::JsonValueOfType(9).GetType(), kJsonInvalid);

  JsonValue o;
  o.SetObject();
  EXPECT_EQ(o.GetArray(), nullptr);
  JsonValue* m = o.GetMemberNarrow("absent");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetType(), kJsonInvalid);
  EXPECT_EQ(m->GetString(), nullptr);
  EXPECT_EQ(o.GetObject()->size(), 1u);
  auto* keep = new JsonValue(JsonValue::JsonValueFromInt(1));
  EXPECT_FALSE(o.Insert(u"absent", keep));  // the key exists: the value stays ours
  delete keep;
  EXPECT_TRUE(o.Remove(u"absent"));
  EXPECT_FALSE(o.Remove(u"absent"));
  EXPECT_FALSE(o.Append(nullptr));
  JsonValue notArray = JsonValue::JsonValueFromInt(1);
  EXPECT_FALSE(notArray.AppendCopy(o));
  // On an object GetMember adds what it does not find, but on another type it returns null, so a
  // chained call needs an object on its left.
  EXPECT_EQ(notArray.GetMember(u"x"), nullptr);

  // Deep copies are independent.
  o.GetMember(u"list")->SetArray();
  o.GetMember(u"list")->AppendCopy(JsonValue::JsonValueFromText(u"a"));
  JsonValue copy;
  EXPECT_TRUE(copy.CopyFrom(o));
  o.GetMember(u"list")->AppendCopy(JsonValue::JsonValueFromText(u"b"));
  EXPECT_EQ(copy.ToText(u"", true), u" { \"list\" :  [ \"a\" ]  } ");
  JsonValue invalid;
  // A failed copy leaves the target as it was: copy is still the object from before.
  EXPECT_FALSE(copy.CopyFrom(invalid));
  EXPECT_EQ(copy.GetType(), kJsonObject);
  EXPECT_TRUE(copy.Reset());
  EXPECT_EQ(copy.ToText(u"", true), u" {  } ");
}

TEST(JsonReaderTest, CasesWithLineAndColumn) {
  struct Case {
    const char* name;
    std::u16string text;
    // An entry reads line, column, code. On the first line the column counts the characters taken
    // before the error: for [1,] it is 3, just ahead of the ], and for a lone comma it is 0.
    std::vector<JsonError> errors;
    std::u16string written;  // the root written back with escaping
  };
  // Several rows fix how the reader recovers. A duplicate name keeps the first value, and an
  // unterminated string is an error inside an array but not as the root. In the numbers row 1-2
  // ends at 1, 99999999999999999999 is clamped to the largest signed 64-bit integer, -.5 needs no
  // digit before the point, and 2E-400 is too small for a double and becomes zero. An unknown
  // escape keeps its backslash, which the writer then doubles.
  const Case cases[] = {
      {"empty array", u"[]", {}, u" [  ] "},
      {"missing value before ]", u"[1,]", {{1, 3, 6}, {1, 3, 6}}, u" [ 1 ] "},
      {"names of every kind", u"{a:1, 'b':2, // note\n \"c\":3}", {}, u" { \"a\" : 1 , \"b\" : 2 , \"c\" : 3 } "},
      {"unterminated string", u"\"abc", {}, u"\"abc\""},
      {"unterminated string in array", u"[\"abc", {{1, 5, 2}}, u" [ \"abc\" ] "},
      {"duplicate name", u"{\n\"a\":1,\n\"a\":2}", {{3, 6, 8}}, u" { \"a\" : 1 } "},
      {"misspelled literal", u"tru", {{1, 3, 7}}, u""},
      {"literal in array", u"[tru]", {{1, 4, 7}, {1, 4, 6}}, u" [  ] "},
      {"no value", u",", {{1, 0, 6}}, u""},
      {"array ends with input", u"[1,", {{1, 3, 1}}, u" [ 1 ] "},
      {"object without colon", u"{\"a\" 1}", {{1, 5, 4}}, u" {  } "},
      {"object without brace", u"{\"a\":1 2}", {{1, 7, 5}}, u" { \"a\" : 1 } "},
      {"block comments", u"/*/ [1 /* c */ , 2 // x\n ] ", {}, u" [ 1 , 2 ] "},
      {"open comment", u"[1 /* never closed", {{1, 18, 2}}, u" [ 1 ] "},
      {"escapes", u"\"\\u0041\\n\\t\\/\\\"\\v\"", {}, u"\"A\\n\\t/\\\"\\u000b\""},
      {"bad unicode escape", u"\"\\u12x\"", {{1, 5, 0}}, u"\"\\\\u12x\""},
      {"unknown escape", u"\"\\q\"", {}, u"\"\\\\q\""},
      {"numbers",
       u"[-5, 1.5e3, 1-2, 99999999999999999999, -.5, 2E-400]",
       {},
       u" [ -5 , 1500.0000000000000000 , 1 , 9223372036854775807 , -0.5000000000000000 , 0.0000000000000000 ] "},
      {"white space kinds", u"\u00A0[\u3000true\u2028,\r\nfalse\u2029]", {}, u" [ true , false ] "},
      {"text after root", u"{} x", {}, u" {  } "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonReader reader;
    auto root = Parse(reader, c.text);
    // The root must exist in failing rows too: "tru" and "," give a value without type, which
    // ToText writes as the empty fallback.
    ASSERT_NE(root, nullptr);
    // An ASSERT, because the loop below indexes the reader's errors by the expected count.
    ASSERT_EQ(reader.GetErrorCount(), static_cast<int>(c.errors.size())) << Utf8(reader.GetErrorText());
    for (size_t i = 0; i < c.errors.size(); ++i) {
      EXPECT_EQ(reader.GetErrors()[i].code, c.errors[i].code) << i;
      EXPECT_EQ(reader.GetErrors()[i].line, c.errors[i].line) << i;
      EXPECT_EQ(reader.GetErrors()[i].column, c.errors[i].column) << i;
    }
    EXPECT_EQ(Utf8(root->ToText(u"", true)), Utf8(c.written));
  }
}

TEST(JsonReaderTest, ErrorTextAndOptions) {
  JsonReader reader;
  Parse(reader, u"{\n\"a\":1,\n\"a\":2}");
  EXPECT_EQ(reader.GetErrorText(), u"Duplicate value name in Object on line 3, column 6.");
  Parse(reader, u"tru");  // errors accumulate over the reader's life
  EXPECT_EQ(reader.GetErrorText(),
            u"Duplicate value name in Object on line 3, column 6.\n"
            u"Invalid unquoted string, or misspelled literal on line 1, column 3.");

  JsonReader strict;
  strict.allowUnquotedNames = false;
  strict.refuseVerticalTab = true;
  auto root = Parse(strict, u"{a:\"\\v\"}");
  // The unquoted name is reported but still used, so member a exists. The refused \v stays as
  // backslash and v and raises no error of its own.
  EXPECT_EQ(Codes(strict), std::vector<int>{kJsonErrUnquotedName});
  EXPECT_EQ(*root->GetMember(u"a")->GetString(), u"\\v");
}

TEST(JsonReaderTest, ValueZeroEscapeAndNarrowText) {
  JsonReader reader;
  auto root = Parse(reader, u"[\"a\\u0000b\"]");
  EXPECT_EQ(reader.GetErrorCount(), 0);
  // The length 3 is needed because a string built from the bare pointer would stop at the zero
  // after a.
  EXPECT_EQ(*(*root->GetArray())[0]->GetString(), std::u16string(u"a\0b", 3));
  EXPECT_EQ(root->ToText(u"", true), u" [ \"a\\u0000b\" ] ");

  JsonReader narrow;
  auto s = narrow.ParseNarrowText("{\"error_type\":\"\x80\",\"FW_Ver\":\"1.2\"}");
  EXPECT_EQ(narrow.GetErrorCount(), 0);
  EXPECT_EQ(*s->GetMemberNarrow("error_type")->GetString(), u"\u20AC");
  EXPECT_EQ(*s->GetMember(u"FW_Ver")->GetString(), u"1.2");

  // These are six UTF-16 units, low byte first. The count of 12 keeps the std::string from ending
  // at the first zero byte.
  std::istringstream wideIn(std::string("[\0t\0r\0u\0e\0]\0", 12));
  JsonReader wide;
  auto w = wide.ParseWideStream(wideIn);
  EXPECT_EQ(w->ToText(u"", true), u" [ true ] ");
  std::istringstream narrowIn("{\"k\" : -1}");
  JsonReader n2;
  EXPECT_EQ(n2.ParseNarrowStream(narrowIn)->GetMember(u"k")->GetInt64(0), -1);
}

TEST(JsonReaderTest, DeepNestingFailsCleanly) {
  for (const char16_t* open : {u"[", u"{\"a\":"}) {
    std::u16string text;
    for (int i = 0; i < 10000; ++i) {
      text += open;
    }
    JsonReader reader;
    auto root = Parse(reader, text);
    ASSERT_NE(root, nullptr);
    // The outer levels add no errors while the reader backs out, so 10,000 open brackets give one
    // entry and not a long list.
    EXPECT_EQ(Codes(reader), std::vector<int>{kJsonErrTooDeep});
  }
  // Nesting up to the limit reads.
  std::u16string ok(JsonReader::kDefaultMaxDepth, u'[');
  ok += std::u16string(JsonReader::kDefaultMaxDepth, u']');
  JsonReader reader;
  auto root = Parse(reader, ok);
  EXPECT_EQ(reader.GetErrorCount(), 0);
  EXPECT_EQ(root->GetType(), kJsonArray);
}

TEST(JsonReaderTest, WrittenTextReadsBack) {
  JsonValue root;
  root.SetObject();
  root.GetMember(u"s")->SetText(u"line\nnext \"q\" \\ </ \x01");
  root.GetMember(u"i")->SetInt(-42);
  // 0.125 is exact in binary and needs three decimals, so writing it, reading it and writing it
  // again gives the same digits.
  root.GetMember(u"d")->SetDouble(0.125);
  root.GetMember(u"a")->SetArray();
  root.GetMember(u"a")->AppendCopy(JsonValue::JsonValueFromText(u"x"));
  std::u16string text = root.ToText(u"", true);
  JsonReader reader;
  auto back = Parse(reader, text);
  EXPECT_EQ(reader.GetErrorCount(), 0) << Utf8(reader.GetErrorText());
  EXPECT_EQ(back->ToText(u"", true), text);
}

}  // namespace
}  // namespace btd
