// SPDX-License-Identifier: GPL-3.0-or-later
// Transfers of TWinHTTP: what a request carries and where the body goes.
#include "HttpTestFixture.h"
#include "HttpDate.h"
#include "MainThreadPump.h"
#include "WinHTTP.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <filesystem>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillor;
using namespace quillor::test;
using namespace std::chrono_literals;

namespace {

TEST_F(HttpTest, RequestCarriesMethodHeadersAndReencodedQuery)
{
    // Each case prepares the component and then checks the JSON that the echo path returns; every
    // case expects a plain Progress then Done.
    struct Case {
        const char *name;
        std::function<void(TWinHTTP &)> setup;
        std::function<void(const QJsonObject &)> check;
    } cases[] = {
        {"GET with the component's headers",
         [](TWinHTTP &h) {
             // The query is re-encoded: space becomes %20, plus becomes %2B and %41 is sent as A,
             // while %26 stays escaped because it carries meaning.
             h.URL = server().url("/echo?a b+c&x=%41&v=%26");
             h.Agent = "Quillor test agent";
             h.Referer = "http://referrer.example/";
             h.AcceptTypes = "*/*";
             // Extra header lines are sent as given; the echo reports header names in lowercase.
             h.AddHeaders = {"X-One: 1", "X-Two: two"};
         },
         [](const QJsonObject &o) {
             EXPECT_EQ(o["method"].toString(), "GET");
             EXPECT_EQ(o["path"].toString(), "/echo?a%20b%2Bc&x=A&v=%26");
             const QJsonObject h = o["headers"].toObject();
             EXPECT_EQ(h["user-agent"].toString(), "Quillor test agent");
             EXPECT_EQ(h["referer"].toString(), "http://referrer.example/");
             EXPECT_EQ(h["accept"].toString(), "*/*");
             EXPECT_EQ(h["x-one"].toString(), "1");
             EXPECT_EQ(h["x-two"].toString(), "two");
             // With Range untouched, no range header goes out.
             EXPECT_FALSE(h.contains("range"));
         }},
        {"POST form chosen by its data",
         [](TWinHTTP &h) {
             h.URL = server().url("/echo");
             // Data alone chooses POST and adds the form content type.
             h.POSTData = "name=Quillor&n=1";
         },
         [](const QJsonObject &o) {
             EXPECT_EQ(o["method"].toString(), "POST");
             EXPECT_EQ(o["body"].toString(), "name=Quillor&n=1");
             EXPECT_EQ(o["headers"].toObject()["content-type"].toString(), "application/x-www-form-urlencoded");
         }},
        {"GET forced despite data",
         [](TWinHTTP &h) {
             h.URL = server().url("/echo");
             h.POSTData = "ignored=1";
             // An explicit GET overrides the method the data would choose.
             h.RequestMethod = TWinHTTPRequestMethod::rmGET;
         },
         [](const QJsonObject &o) { EXPECT_EQ(o["method"].toString(), "GET"); }},
        {"address without a scheme",
         [](TWinHTTP &h) { h.URL = "127.0.0.1:" + std::to_string(server().port()) + "/echo"; },
         [](const QJsonObject &o) { EXPECT_EQ(o["path"].toString(), "/echo"); }},
        {"range property",
         [](TWinHTTP &h) {
             h.URL = server().url("/echo");
             // Only a start is set, so the header is open-ended: bytes=10-.
             h.Range.StartRange = 10;
         },
         [](const QJsonObject &o) { EXPECT_EQ(o["headers"].toObject()["range"].toString(), "bytes=10-"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        c.setup(http);
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        ASSERT_EQ(log.events, (Events{"Progress", "Done"}));
        // The body is parsed as JSON; a body that is not JSON gives an empty object and fails the
        // checks.
        c.check(json(log.body));
    }
}

TEST_F(HttpTest, RangesAndResume)
{
    // The size in the URL matches, so the server's body is pattern(0, 5000).
    const std::size_t size = 5000;
    const std::string url = server().url("/range?size=5000");

    {
        SCOPED_TRACE("a range into memory");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = url;
        // The end is inclusive: 100 to 199 is 100 bytes, matching pattern(100, 200).
        ASSERT_TRUE(http.ReadRange(100, 199));
        ASSERT_TRUE(waitForEnd(http, log));
        ASSERT_EQ(log.events, (Events{"Progress", "Done"}));
        EXPECT_EQ(http.StatusCode(), 206);
        EXPECT_EQ(log.body, pattern(100, 200));
        EXPECT_EQ(log.doneFileSize, 200); // offset + bytes read
        // dataSize counts the offset too, so the last report shows 200 and 100 %.
        EXPECT_EQ(log.progress.back().dataSize, 200);
        EXPECT_EQ(log.progress.back().percents, 100);
    }
    // Each case fills the output file and then resumes from offset. Whatever the file held, it
    // must end as the exact body, with Done raised once.
    struct Case {
        const char *name;
        std::string held; // what the output file holds before
        // Where the resume starts; the file may be shorter or longer than this.
        std::uint64_t offset;
    } cases[] = {
        {"resume a partial file", pattern(0, 1000), 1000},
        {"resume over bytes the file already holds", pattern(0, 3000), 1000},
        {"file holds other bytes: start over", std::string(3000, 'x'), 1000},
        {"file longer than the body", pattern(0, size) + "old tail", 1000},
        {"file shorter than the offset: start over", pattern(0, 500), 1000},
        {"file already complete (416)", pattern(0, size), size},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempFile("resume.bin");
        // The same path is rewritten for each case, so no earlier case's file carries into the
        // next.
        writeFile(path, c.held);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = url;
        http.OutputFileName = path;
        // An end of 0 asks for everything from the offset on.
        ASSERT_TRUE(http.ReadRange(c.offset, 0));
        ASSERT_TRUE(waitForEnd(http, log));
        ASSERT_EQ(log.events.back(), "Done");
        EXPECT_EQ(log.doneCount, 1);
        // This covers all six cases: bytes appended, matching bytes kept, a mismatch restarting
        // from zero, a longer file cut to the body size, a short file restarting, and a finished
        // file answered with 416 left as it was.
        EXPECT_EQ(fileContents(path), pattern(0, size));
        EXPECT_EQ(log.body, "") << "a file transfer hands no stream";
    }
}

TEST_F(HttpTest, OutputFileAndItsAttributes)
{
    const std::string path = tempFile("out.bin");
    {
        SCOPED_TRACE("complete file ends writable");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url("/body?size=70000");
        http.OutputFileName = path;
        // The Incomplete attributes apply while the file is being written: it must be read-only
        // then and writable again after Done.
        http.OutputFileAttributes.Incomplete = {TWinHTTPFileAttribute::atrReadOnly};
        bool readOnlyWhileRunning = false;
        // This handler replaces the log's, so no Progress entry is logged and the events hold only
        // Done.
        http.OnProgress = [&](TWinHTTP &, const std::string &, std::int64_t, std::int64_t, std::int32_t,
                              std::int32_t, std::uint8_t, float, TStream *) {
            // Checked on each report; the last report's result is what remains in
            // readOnlyWhileRunning.
            struct stat st {};
            ::stat(path.c_str(), &st);
            readOnlyWhileRunning = !(st.st_mode & S_IWUSR);
        };
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        ASSERT_EQ(log.events, (Events{"Done"}));
        EXPECT_TRUE(readOnlyWhileRunning);
        struct stat st {};
        ::stat(path.c_str(), &st);
        EXPECT_TRUE(st.st_mode & S_IWUSR);
        EXPECT_EQ(fileContents(path), pattern(0, 70000));
    }
    {
        SCOPED_TRACE("an error answer leaves no file behind and keeps an existing one");
        // A prior file with known contents shows that the error answer does not touch it.
        writeFile(path, "mine");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url("/status?code=404");
        http.OutputFileName = path;
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, (Events{"Progress", "HTTPError", "AnyError"}));
        EXPECT_EQ(log.httpError, 404);
        // The error body reaches OnHTTPError as a stream instead of the output file.
        EXPECT_EQ(log.body, "status 404");
        EXPECT_EQ(fileContents(path), "mine");
    }
    {
        SCOPED_TRACE("a broken body takes back what it wrote");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        // The server announces 5000 bytes but sends 1000, so the body ends short and ConnLost is
        // raised.
        http.URL = server().url("/drop?announce=5000&send=1000");
        http.OutputFileName = path;
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, (Events{"Progress", "ConnLost", "AnyError"}));
        EXPECT_NE(::access(path.c_str(), F_OK), 0) << "a partial file was left behind";
    }
    {
        SCOPED_TRACE("a broken body of a resumed transfer keeps what arrived");
        // 500 valid bytes precede the resume offset.
        writeFile(path, pattern(0, 500));
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url("/drop?announce=5000&send=1000"); // ignores the range: starts anew
        http.OutputFileName = path;
        ASSERT_TRUE(http.ReadRange(500, 0));
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, (Events{"Progress", "ConnLost", "AnyError"}));
        // In a resumed transfer the bytes that arrived are kept. The server sends from zero, so
        // the file ends as the first 1000 bytes instead of being deleted.
        EXPECT_EQ(fileContents(path), pattern(0, 1000));
    }
}

TEST_F(HttpTest, CallerStreamReceivesTheBody)
{
    // Declared before http, so it outlives the component that writes into it.
    TMemoryStream spool;
    TWinHTTP http;
    EventLog log;
    log.attach(http);
    TStream *handed = nullptr;
    // Replaces the log's OnDone to capture the stream pointer; add keeps the ending visible to
    // waitForEnd.
    http.OnDone = [&](TWinHTTP &, const std::string &, std::int64_t, TStream *s) {
        handed = s;
        log.add("Done");
    };
    http.URL = server().url("/body?size=5000");
    http.OutputStream = &spool;
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(waitForEnd(http, log));
    // OnDone hands over the caller's own stream object.
    EXPECT_EQ(handed, &spool);
    EXPECT_EQ(spool.ToString(), pattern(0, 5000));
}

TEST_F(HttpTest, FileAddresses)
{
    const std::string path = tempFile("local file.bin");
    writeFile(path, pattern(0, 10000));
    // The space in the file name is written as %20 and decoded back to the real name.
    const std::string url = "file://" + tempDir + "/local%20file.bin";
    // Each case sets start and end for ReadRange: 0,0 means the whole file and an end of 0 means
    // up to the end. The range 10 to 19 is inclusive and yields 10 bytes.
    struct Case {
        const char *name;
        std::string url;
        std::uint64_t start, end;
        Events expected;
        std::string body;
    } cases[] = {
        {"whole file", url, 0, 0, {"Progress", "Done"}, pattern(0, 10000)},
        {"from an offset", url, 4000, 0, {"Progress", "Done"}, pattern(4000, 10000)},
        {"a range", url, 10, 19, {"Progress", "Done"}, pattern(10, 20)},
        {"missing file", "file://" + tempDir + "/none.bin", 0, 0, {"HTTPError", "AnyError"}, ""},
        {"a folder", "file://" + tempDir, 0, 0, {"HTTPError", "AnyError"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = c.url;
        ASSERT_TRUE(http.ReadRange(c.start, c.end));
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, c.expected);
        EXPECT_EQ(log.body, c.body);
        // A missing file or a folder is reported as HTTP 404 with no progress; successful reads
        // end at 100 %.
        if (c.expected.back() == "AnyError")
            EXPECT_EQ(log.httpError, 404);
        else
            EXPECT_EQ(log.progress.back().percents, 100);
    }
}

} // namespace
