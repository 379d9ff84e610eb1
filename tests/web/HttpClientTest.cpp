/*
 * Runs the HTTP client against a local fake server and looks at both ends of an exchange: what the
 * server received and what the caller gets back. A test registers its replies, starts the fake,
 * builds a GET or POST object for a URL and hands it to Execute, which leaves the response in that
 * object. Execute returns 0 for a completed exchange, whatever its status, and 1 for a failed one.
 * The last two tests need no server and look at libcurl's initialisation and write callback.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/ConvertUtf.h"
#include "base/ProductSettings.h"
#include "base/SettingsStore.h"
#include "fakes/Stopwatch.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/web/WebFake.h"
#include "platform/CurlTransfer.h"
#include "web/CGetMethod.h"
#include "web/CPostMethod.h"
#include "web/HttpClient.h"
#include "web/MultipartReader.h"

namespace btd {
namespace {

using testing::MultipartBoundary;
using testing::ParseMultipart;
using testing::WebFake;
using testing::WebFakeReply;

// Lets the tests keep URLs, paths and bodies as UTF-8 while the client's interface takes UTF-16.
WideString W(const std::string& utf8) { return WideString(std::u16string_view(Utf8ToUtf16(utf8))); }

WebFakeReply Text(int status, const std::string& body, const std::string& type = "text/plain") {
  WebFakeReply r;
  r.status = status;
  r.body = body;
  r.headers = {{"Content-Type", type}};
  return r;
}

// gtest builds a new fixture for each test, so the request log starts empty and the tests can
// compare exact request counts.
class HttpClientTest : public ::testing::Test {
 protected:
  TempSettingsRoot settings;
  WebFake fake;
};

TEST_F(HttpClientTest, PostSendsAllFieldsInOrderThenTheFileParts) {
  fake.On("/form", Text(200, "stored"));
  BTD_START_WEB_FAKE(fake);
  fake.Folder().WriteFile("page.htm", "<html>\xc3\xa9t\xc3\xa9</html>");

  CPostMethod post(W(fake.HttpUrl("/form")), 0);
  post.AddField(u"a", u"first");
  // The file is added between the two fields but has to arrive last: the parts come in the order
  // a, b, file.
  post.AddFile(u"file", W((fake.Folder() / "page.htm").string()), u"text/html");
  post.AddField(u"b", u"");
  HttpClient client;
  ASSERT_EQ(client.Execute(post), 0);
  EXPECT_EQ(post.GetResponseText().str(), u"stored");

  auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/form");
  const std::string contentType = requests[0].Header("Content-Type");
  EXPECT_EQ(contentType.rfind("multipart/form-data", 0), 0u) << contentType;
  auto parts = ParseMultipart(requests[0].body, MultipartBoundary(contentType));
  ASSERT_EQ(parts.size(), 3u) << requests[0].body;
  EXPECT_EQ(parts[0].name, "a");
  EXPECT_EQ(parts[0].data, "first");
  EXPECT_EQ(parts[1].name, "b");
  EXPECT_EQ(parts[1].data, "");  // an empty value still goes out as a field
  EXPECT_EQ(parts[2].name, "file");
  // The server is told the bare file name, without the local folder it was read from.
  EXPECT_EQ(parts[2].filename, "page.htm");
  EXPECT_EQ(parts[2].contentType, "text/html");
  EXPECT_EQ(parts[2].data, "<html>\xc3\xa9t\xc3\xa9</html>");
}

TEST_F(HttpClientTest, NonAsciiTextTravelsAsUtf8BothWays) {
  // The body literal is split after \x9f because a hex escape takes in each hex digit that
  // follows, and the e of the word would be one.
  fake.On("/utf8", Text(200,
                        "Gr\xc3\xbc\xc3\x9f"
                        "e \xe2\x82\xac \xf0\x9f\x9a\xb2",
                        "text/plain; charset=utf-8"));
  BTD_START_WEB_FAKE(fake);
  CPostMethod post(W(fake.HttpUrl("/utf8")), 0);
  post.AddField(u"name", u"K\u00f6ln \u20ac");
  ASSERT_EQ(HttpClient().Execute(post), 0);
  // U+1F6B2 does not fit into 16 bits and becomes a surrogate pair, so this also covers four-byte
  // UTF-8.
  EXPECT_EQ(post.GetResponseText().str(), u"Gr\u00fc\u00dfe \u20ac \U0001F6B2");
  auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 1u);
  auto parts = ParseMultipart(requests[0].body, MultipartBoundary(requests[0].Header("Content-Type")));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].data, "K\xc3\xb6ln \xe2\x82\xac");
}

TEST_F(HttpClientTest, ErrorStatusIsACompletedExchangeWithItsBody) {
  const std::string html = "<html><body><h1>404 Not Found</h1></body></html>";
  fake.On("/missing", Text(404, html, "text/html"));
  fake.On("/broken", Text(500, "Internal error"));
  BTD_START_WEB_FAKE(fake);
  for (const char* path : {"/missing", "/broken"}) {
    CPostMethod post(W(fake.HttpUrl(path)), 0);
    post.AddField(u"x", u"1");
    // A 404 or 500 is still an answer, so the result is 0. A caller that needs success has to ask
    // for the response code as well.
    EXPECT_EQ(HttpClient().Execute(post), 0) << path;
    CGetMethod get(W(fake.HttpUrl(path)), 0);
    EXPECT_EQ(HttpClient().Execute(get), 0) << path;
    EXPECT_EQ(get.GetHandle()->ResponseCode(), std::string(path) == "/missing" ? 404 : 500);
  }
  CGetMethod get(W(fake.HttpUrl("/missing")), 0);
  ASSERT_EQ(HttpClient().Execute(get), 0);
  EXPECT_EQ(get.GetResponseText().str(), W(html).str());
}

TEST_F(HttpClientTest, EmptyReplyGivesEmptyText) {
  fake.On("/empty", Text(200, ""));
  BTD_START_WEB_FAKE(fake);
  CGetMethod get(W(fake.HttpUrl("/empty")), 0);
  ASSERT_EQ(HttpClient().Execute(get), 0);
  EXPECT_TRUE(get.GetResponseText().IsEmpty());
}

TEST_F(HttpClientTest, GetSendsAGetAndAPostWithoutFieldsStaysAPost) {
  fake.On("/q", Text(200, "ok"));
  BTD_START_WEB_FAKE(fake);
  CGetMethod get(W(fake.HttpUrl("/q?x=1")), 0);
  ASSERT_EQ(HttpClient().Execute(get), 0);
  // Nothing is added to this form. It has to go out as a POST with no parts instead of falling
  // back to a GET.
  CPostMethod post(W(fake.HttpUrl("/q")), 0);
  ASSERT_EQ(HttpClient().Execute(post), 0);
  auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/q?x=1");
  EXPECT_TRUE(requests[0].body.empty());
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_TRUE(ParseMultipart(requests[1].body, MultipartBoundary(requests[1].Header("Content-Type"))).empty());
}

TEST_F(HttpClientTest, MissingFilePartSendsNothing) {
  fake.On("/form", Text(200, "stored"));
  BTD_START_WEB_FAKE(fake);
  CPostMethod post(W(fake.HttpUrl("/form")), 0);
  post.AddField(u"a", u"1");
  post.AddFile(u"file", W((fake.Folder() / "no-such-file.htm").string()), u"text/html");
  // Field a could be sent by itself, but the server would then store a form without its file. The
  // call fails before a request leaves, which the empty log below confirms.
  EXPECT_EQ(HttpClient().Execute(post), 1);
  EXPECT_TRUE(post.GetResponseText().IsEmpty());
  EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(HttpClientTest, ExecutingAgainStartsFromAnEmptyResponse) {
  fake.On("/once", Text(200, "reply"));
  BTD_START_WEB_FAKE(fake);
  CGetMethod get(W(fake.HttpUrl("/once")), 0);
  ASSERT_EQ(HttpClient().Execute(get), 0);
  // The same object runs a second time; a response that was not emptied in between would read
  // replyreply.
  ASSERT_EQ(HttpClient().Execute(get), 0);
  EXPECT_EQ(get.GetResponseText().str(), u"reply");
}

TEST_F(HttpClientTest, RedirectsAreNotFollowed) {
  WebFakeReply moved = Text(302, "moved");
  moved.headers.push_back({"Location", "http://127.0.0.1:{http_port}/target"});
  fake.On("/old", moved);
  fake.On("/target", Text(200, "target"));
  BTD_START_WEB_FAKE(fake);
  CGetMethod get(W(fake.HttpUrl("/old")), 0);
  ASSERT_EQ(HttpClient().Execute(get), 0);
  EXPECT_EQ(get.GetResponseText().str(), u"moved");
  // A followed redirect would add a second request, for /target. The caller gets the 302 reply
  // itself and can decide what to do.
  EXPECT_EQ(fake.Requests().size(), 1u);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
  testing::ScratchFolder folder;
  // The file really exists, so the file URL below fails because of its scheme and not because
  // there is nothing to read.
  folder.WriteFile("secret.txt", "local file");
  for (const std::string& url : {"file://" + (folder / "secret.txt").string(), std::string("ftp://127.0.0.1:1/x"),
                                 std::string("gopher://127.0.0.1:1/x")}) {
    CGetMethod get(W(url), 0);
    EXPECT_EQ(HttpClient().Execute(get), 1) << url;
    EXPECT_TRUE(get.GetResponseText().IsEmpty()) << url;
  }
}

TEST_F(HttpClientTest, UntrustedCertificateFailsAndTrustedOneWorks) {
  fake.On("/secure", Text(200, "secret reply"));
  BTD_START_WEB_FAKE(fake);
  {
    // The system's store does not know the fake's certificate.
    CGetMethod get(W(fake.HttpsUrl("/secure")), 1);
    EXPECT_EQ(HttpClient().Execute(get), 1);
    EXPECT_TRUE(get.GetResponseText().IsEmpty());
  }
  {
    // A CA file that holds another certificate trusts nothing of the fake's.
    WebFake other;
    BTD_START_WEB_FAKE(other);
    ASSERT_TRUE(SetHttpCaFile(W(other.CertFile())));
    CGetMethod get(W(fake.HttpsUrl("/secure")), 1);
    EXPECT_EQ(HttpClient().Execute(get), 1);
  }
  // Neither attempt got as far as a request, so no path or header reached a server whose
  // certificate was not accepted.
  EXPECT_TRUE(fake.Requests().empty());
  // Both attempts reached the listener and ended in the handshake.
  // The server notes a failed handshake after the client has given up on it.
  EXPECT_TRUE(testing::WaitUntil([&] { return fake.TlsFailures() >= 2; }));
  // The wait accepts two or more; this exact comparison then also notices an additional attempt,
  // such as a silent retry.
  EXPECT_EQ(fake.TlsFailures(), 2);
  ASSERT_TRUE(SetHttpCaFile(W(fake.CertFile())));
  CGetMethod get(W(fake.HttpsUrl("/secure")), 1);
  // The same URL now works, so the failures above came from the missing trust and not from the
  // server or the address.
  ASSERT_EQ(HttpClient().Execute(get), 0) << get.GetHandle()->ErrorText();
  EXPECT_EQ(get.GetResponseText().str(), u"secret reply");
  auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].scheme, "https");
  // The flag does not loosen anything: a trusted certificate for another name still fails.
  CGetMethod byName(W("https://localhost:" + std::to_string(fake.HttpsPort()) + "/secure"), 0);
  EXPECT_EQ(HttpClient().Execute(byName), 1);
}

TEST_F(HttpClientTest, StalledServerFailsWithinTheTimeOut) {
  WebFakeReply silent = Text(200, "late");
  silent.stallBeforeSeconds = 20;
  fake.On("/silent", silent);
  WebFakeReply trickle = Text(200, "first half|second half");
  trickle.stallAfterHeadersSeconds = 20;
  fake.On("/trickle", trickle);
  BTD_START_WEB_FAKE(fake);
  // One second is far below the 20-second stalls, so the call has to end through the client's own
  // limit. One reply stalls before anything is sent, the other in the middle of its body.
  ASSERT_TRUE(SetHttpLowSpeedTimeout(1));
  for (const char* path : {"/silent", "/trickle"}) {
    const auto start = std::chrono::steady_clock::now();
    CPostMethod post(W(fake.HttpUrl(path)), 0);
    post.AddField(u"a", u"1");
    EXPECT_EQ(HttpClient().Execute(post), 1) << path;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(10)) << path;  // far below the server's 20 s stall
    // The call has still returned 1, so a caller that looks at the text alone would take half a
    // reply for a whole one. A reply over the size limit is handled differently and leaves no
    // text.
    if (std::string(path) == "/trickle") {
      // What arrived before the stall stays readable.
      EXPECT_EQ(post.GetResponseText().str(), u"first half|");
    }
  }
}

// Replies around the size limit of a service call: one of exactly the limit is read whole; one byte
// more, announced or not, and a body that never ends fail the call with an empty response, and the
// client stops reading long before the server would stop sending.
TEST_F(HttpClientTest, RepliesPastTheSizeLimitFailWithNothingHeld) {
  const size_t limit = 512 * 1024;  // "a few hundred KiB", independent of the constant in the code
  // Ties the number written out here, 524288, to the constant in the code. Whoever changes the
  // limit fails at this line first and has to look at the cases again.
  ASSERT_EQ(limit, kServiceReplyLimitBytes);
  // This is 64 MiB, 128 times the limit, so a client that keeps reading is easy to tell from one
  // that stops.
  const long long endless = 64ll << 20;
  struct Case {
    const char* path;
    size_t size;        // an announced body of this size, or
    long long endless;  // a body without a length that never ends
    bool ok;
  };
  const Case cases[] = {
      {"/at-limit", limit, 0, true},
      {"/past-limit", limit + 1, 0, false},
      {"/endless", 0, endless, false},
  };
  for (const Case& c : cases) {
    // The endless reply opens with a complete piece of JSON. If the client kept what came before
    // it gave up, that piece could pass for a valid answer.
    WebFakeReply r = Text(200, c.endless ? std::string("{\"b7dEpoAlive\":1}") : std::string(c.size, 'v'));
    r.endlessBytes = c.endless;
    fake.On(c.path, r);
  }
  BTD_START_WEB_FAKE(fake);
  // Cases are requested in table order with one request each, so this counter is also the
  // request's index at the fake. An additional request would shift it.
  size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CPostMethod post(W(fake.HttpUrl(c.path)), 0);
    EXPECT_EQ(HttpClient().Execute(post), c.ok ? 0 : 1);
    // Past the limit the response has to be empty, not cut to 524288 bytes, which could be
    // mistaken for a whole reply.
    EXPECT_EQ(post.GetResponse().size(), c.ok ? c.size : 0u);
    if (c.endless) {
      const long long sent = fake.BodyBytesSent(index, 30);
      ASSERT_GT(sent, 0);
      // What the kernel's socket buffers hold on both sides is far below this.
      EXPECT_LT(sent, endless / 2);
    }
    ++index;
  }
}

TEST_F(HttpClientTest, LoopbackNeverGoesThroughAProxy) {
  fake.On("/direct", Text(200, "direct"));
  BTD_START_WEB_FAKE(fake);
  // A proxy that nobody answers: going through it would fail.
  const char* names[] = {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"};
  for (const char* n : names) {
    // The variables are set before the method object is built, so they are in force whether a
    // proxy is chosen at construction or during the transfer.
    setenv(n, "http://127.0.0.1:9", 1);
  }
  CGetMethod get(W(fake.HttpUrl("/direct")), 0);
  // The result is stored and checked only after the variables are removed. They belong to the
  // whole process and would otherwise reach later tests.
  const int32_t result = HttpClient().Execute(get);
  for (const char* n : names) {
    unsetenv(n);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(get.GetResponseText().str(), u"direct");
}

TEST_F(HttpClientTest, UnreachableHostFails) {
  // A port that was just free: nothing listens there.
  CGetMethod get(u"http://127.0.0.1:1/x", 0);
  // A refused connection gives the same 1 as a failed handshake or a missing file, so the result
  // alone does not tell the cause.
  EXPECT_EQ(HttpClient().Execute(get), 1);
  EXPECT_TRUE(get.GetResponseText().IsEmpty());
}

TEST(HttpClientInit, ManyRequestsInitialiseLibcurlOnce) {
  // Nothing is executed here, so when this test runs alone, building the objects has to be enough
  // to initialise the library. The exact count of 1 has to hold after the tests above as well.
  for (int i = 0; i < 5; ++i) {
    CGetMethod get(u"http://127.0.0.1:1/", 0);
    CPostMethod post(u"http://127.0.0.1:1/", 0);
  }
  EXPECT_EQ(CurlGlobalInitCount(), 1);
}

TEST(HttpClientWrite, WriteCallbackAppendsOrRefuses) {
  std::string target = "ab";
  // Size 2 times count 3 makes 6 bytes, which are added behind the ab already there.
  EXPECT_EQ(CurlWriteToString("cdefgh", 2, 3, &target), 6u);
  EXPECT_EQ(target, "abcdefgh");
  // Without a target the callback accepts 0 of the 1 byte offered. libcurl takes such a short
  // count as a write error and ends the transfer.
  EXPECT_EQ(CurlWriteToString("x", 1, 1, nullptr), 0u);
}

}  // namespace
}  // namespace btd
