// SPDX-License-Identifier: GPL-3.0-or-later
#include "VideoLinks.h"

#include <gtest/gtest.h>

using namespace quillor;

namespace {

// One parameterised case for the clipboard splitter: a name that becomes the generated test's
// suffix, the pasted text, and the exact list of lines the splitter must return.
struct SplitCase {
    const char *name;
    QString text;
    QStringList lines;
};

// gtest calls this overload to print a parameter in failure output; printing only the name keeps
// raw carriage returns and quotes out of the log.
void PrintTo(const SplitCase &c, std::ostream *os) { *os << c.name; }

class SplitLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLines, CutsAsPasted)
{
    // The whole list is compared, so the order, the kept blanks and the dropped empty lines all
    // count.
    EXPECT_EQ(SplitClipboardLines(GetParam().text), GetParam().lines);
}

// Together the cases set the rules: CR, LF and CRLF each end a line, and empty lines vanish.
// Spaces and tabs inside a line stay. A quote of either kind hides line breaks until the same kind
// closes it. An unclosed quote keeps the rest of the text as one line. The last argument names
// each generated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Clipboard, SplitLines,
    ::testing::Values(
        SplitCase{"BlankLineBetween", "http://a\r\n\r\nhttp://b", {"http://a", "http://b"}},
        SplitCase{"LoneCrAndLf", "a\rb\nc\r\n", {"a", "b", "c"}},
        SplitCase{"BlanksKept", "  a \t\r\n\tb", {"  a \t", "\tb"}},
        SplitCase{"DoubleQuoteSpansBreaks", "x\"1\r\n2\"y\r\nz", {"x\"1\r\n2\"y", "z"}},
        SplitCase{"SingleQuoteSpansBreaks", "'a\nb'\nc", {"'a\nb'", "c"}},
        SplitCase{"OtherQuoteInsideIgnored", "'a\"\nb'\nc", {"'a\"\nb'", "c"}},
        SplitCase{"UnclosedQuoteRunsToEnd", "a'b\r\nc", {"a'b\r\nc"}},
        SplitCase{"OnlyBreaks", "\r\n\r\n", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Records every refusal message the list raises and answers each one with the same fixed reply, so
// tests can count the prompts and read their text.
struct PasteRecorder {
    TVideoLinkList list;
    QStringList asked;
    bool answer = true;
    PasteRecorder()
    {
        // The callback holds this, so a recorder must stay where it was built; it is only ever
        // used as a local here.
        list.OnRefused = [this](const QString &m) {
            asked << m;
            // True lets the paste go on to the next line; false ends it, as
            // CancelOnFirstRefusalStopsThePaste checks.
            return answer;
        };
    }
};

// A link is read as an address: only the service's own hosts, exactly, and
// a video's page on them. What is fetched is rebuilt from what was read.
TEST(VideoLinks, OnlyAddressesOfTheServiceAreVideoLinks)
{
    // Cases that give a page show the rebuild. The scheme and host are lowercased and the query
    // keeps only v. The fragment and port 443 are dropped. The short host and shorts paths become
    // the www watch form, and surrounding whitespace is trimmed.
    const struct {
        QString link;
        QString page; // empty: not a video link
    } cases[] = {
        {"http://www.youtube.com/watch?v=a1_-Z", "http://www.youtube.com/watch?v=a1_-Z"},
        {"HTTPS://WWW.YouTube.COM/watch?v=AbC", "https://www.youtube.com/watch?v=AbC"},
        {"https://youtube.com/watch?feature=share&v=x&t=30s#frag", "https://youtube.com/watch?v=x"},
        {"https://m.youtube.com/watch?v=x", "https://m.youtube.com/watch?v=x"},
        {"https://www.youtube.com:443/watch?v=x", "https://www.youtube.com/watch?v=x"},
        {"https://youtu.be/dQw4w9WgXcQ?si=abc", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
        {"https://www.youtube.com/shorts/s1/", "https://www.youtube.com/watch?v=s1"},
        {"  http://www.youtube.com/watch?v=x\t", "http://www.youtube.com/watch?v=x"},
        // Another host, however the service's name is worked into the text.
        {"http://www.youtube.com@127.0.0.1/watch?v=x", ""},
        {"http://www.youtube.com:@127.0.0.1/watch?v=x", ""},
        {"http://127.0.0.1/watch?v=x&a=youtube.com/watch?v=y", ""},
        {"http://www.youtube.com.localhost/watch?v=x", ""},
        {"http://localhost/watch?v=x#www.youtube.com/watch?v=x", ""},
        {"http://www.youtube.com\\@127.0.0.1/watch?v=x", ""},
        {"http://evilyoutube.com/watch?v=x", ""},
        {"http://www.youtube.com./watch?v=x", ""},
        {"http://youtu.be.example.net/x", ""},
        {"see youtube.com then http", ""},
        {"www.youtube.com/watch?v=x", ""},
        {"ftp://www.youtube.com/watch?v=x", ""},
        {"javascript://www.youtube.com/%0Aalert(1)", ""},
        {"http://www.youtube.com:8080/watch?v=x", ""},
        // The service's host, but no video's page on it.
        {"http://www.youtube.com/", ""},
        {"http://www.youtube.com/watch?v=", ""},
        {"http://www.youtube.com/watch?list=x", ""},
        {"http://www.youtube.com/watch?v=a%2Fb", ""},
        {"http://www.youtube.com/watch?v=x y", ""},
        {"http://www.youtube.com/shorts/", ""},
        {"http://www.youtube.com/shorts/a/b", ""},
        {"https://youtu.be/", ""},
        {"http://www.youtube.com/watch?v=" + QString(65, 'a'), ""},
    };
    for (const auto &c : cases) {
        const VideoLinkAddress a = ParseVideoLink(c.link);
        // The link is streamed into the message because the loop gives no other label for the
        // failing row.
        EXPECT_EQ(a.PageUrl, c.page) << c.link.toStdString();
        // IsVideoLink must agree with the parse: true exactly when a page address comes out.
        EXPECT_EQ(IsVideoLink(c.link), !c.page.isEmpty()) << c.link.toStdString();
    }
}

TEST(VideoLinks, PasteKeepsTextAndRefusesExactDuplicatesOnly)
{
    PasteRecorder r;
    // Four non-empty lines arrive. The second differs from the first in the id's case, so it is
    // kept as its own text. The third repeats the first exactly, and the fourth has no scheme;
    // these give the two refusals below. The blank line raises no prompt.
    r.list.Paste("http://www.youtube.com/watch?v=a\r\n\r\nHTTP://www.YouTube.com/watch?v=A\r\n"
                 "http://www.youtube.com/watch?v=a\r\nwww.youtube.com/watch?v=b");
    EXPECT_EQ(r.list.Links(),
              (QStringList{"http://www.youtube.com/watch?v=a", "HTTP://www.YouTube.com/watch?v=A"}));
    ASSERT_EQ(r.asked.size(), 2);
    // A refusal message is the offending line, then LF CR LF CR, then the reason.
    EXPECT_EQ(r.asked[0], "http://www.youtube.com/watch?v=a\n\r\n\rThis video is already in the download list.");
    EXPECT_EQ(r.asked[1], "www.youtube.com/watch?v=b\n\r\n\rThis is not a YouTube video link.");
}

TEST(VideoLinks, CancelOnFirstRefusalStopsThePaste)
{
    PasteRecorder r;
    r.answer = false;
    QString text = "http://www.youtube.com/watch?v=kept\n";
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("not a link %1\n").arg(i);
    text += "http://www.youtube.com/watch?v=after";
    r.list.Paste(text);
    // Only one prompt is raised among ten bad lines: the false answer ends the paste at the first
    // of them. The link before is kept, and the one after is never reached.
    EXPECT_EQ(r.asked.size(), 1);
    EXPECT_EQ(r.list.Links(), QStringList{"http://www.youtube.com/watch?v=kept"});
}

TEST(VideoLinks, RemoveSelectsTheEntryThatTookThePlace)
{
    TVideoLinkList list;
    for (const char *id : {"a", "b", "c", "d"})
        list.AddVideoLink(QStringLiteral("http://youtube.com/watch?v=") + id);
    // Starting from a, b, c, d, removing 1 and 2 leaves a, d. In these calls the selection is the
    // first removed position, pulled back to the new last entry when it falls off the end, or -1
    // once the list is empty.
    EXPECT_EQ(list.Remove({1, 2}), 1); // "d" moved up to 1
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Remove({1}), 0);    // the last entry went: the new last one
    EXPECT_EQ(list.Remove({0}), -1);   // the only entry went: no selection
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Remove({}), -1);
}

} // namespace
