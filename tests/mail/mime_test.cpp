/*
 * Tests for the outgoing mail. BuildMimeMessage turns a MimeInput and a random source into five
 * writes: From, To, the other headers, the body parts, and the closing dot line. The boundary
 * token is drawn from the random source. A scripted source makes the token predictable, so whole
 * messages can be compared byte for byte. The local helpers split lines, decode base64, and pick
 * out the HTML part and the token, so that limits on line length, encodings, charsets and the
 * attached picture can be checked.
 */
#include "mail/mime.h"

#include <gtest/gtest.h>

#include "core/codepage.h"
#include "mail/base64.h"
#include "support/doubles.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::Gb;

// There are 63 characters in the token alphabet. A draw d in [0, 1) picks index floor(d × 63).
constexpr std::string_view kAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890_";

LocalTime FixedDate() {
    LocalTime time;
    time.date = {2026, 3, 1};
    time.hour = 9;
    time.minute = 30;
    time.second = 5;
    time.utcOffsetMinutes = 480;
    // The epoch seconds go into the Message-ID unchanged. They are separate from the fields used
    // for the Date header.
    time.epochSeconds = 1772328605;
    return time;
}

MimeInput Input() {
    MimeInput input;
    input.userName = "zhang";
    input.mailDomain = "163.com";
    input.recipient = "li@example.com";
    input.subject = "你的朋友给你发来了贺卡";
    input.page = "<html>\r\n<body>贺卡</body>\r\n</html>";
    input.text = "小李：\r\n\r\n新年快乐\r\n";
    input.date = FixedDate();
    return input;
}

// The message split at CR LF (the text after the last CR LF is the last element).
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Each CR LF ends one element. The tail after the last CR LF is always added, even when it is
    // empty, so "x\r\n" gives two elements.
    for (size_t found; (found = bytes.find("\r\n", start)) != std::string::npos; start = found + 2)
        lines.push_back(bytes.substr(start, found - start));
    lines.push_back(bytes.substr(start));
    return lines;
}

// This helper uses the standard alphabet. It skips any other character, such as line breaks and
// '=' padding, and outputs a byte whenever eight bits have built up.
std::string Base64Decode(std::string_view text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const size_t value =
            std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
                .find(c);
        if (value == std::string_view::npos) continue;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// The HTML part's body: between the blank line after its headers and the blank line before
// the closing delimiter.
std::string HtmlBody(const MimeMessage& message) {
    // The last blank line before a closing NextPart delimiter ends the HTML body, so rfind finds
    // it even when the text part comes first.
    const std::string& parts = message.writes[3];
    const size_t html = parts.find("text/HTML");
    const size_t start = parts.find("\r\n\r\n", html) + 4;
    const size_t end = parts.rfind("\r\n\r\n------=_NextPart_");
    return parts.substr(start, end - start);
}

std::string Token(const MimeMessage& message) {
    const std::string& header = message.writes[2];
    // "boundary=\"----=_NextPart_" is 25 characters long, and the token after it is 24.
    const size_t at = header.find("boundary=\"----=_NextPart_") + 25;
    return header.substr(at, 24);
}

TEST(MimeTest, GoldenMessage) {
    // The scripted draws cycle through 0.0, 0.5 and 0.999, which pick 'a', 'F' (index 31) and '_'
    // (index 62). So the 24-character token is t.
    ScriptedRandomSource random({0.0, 0.5, 0.999});
    const MimeMessage message = BuildMimeMessage(Input(), random);
    const std::string t = "aF_aF_aF_aF_aF_aF_aF_aF_";
    // A line is written for each write. The name comes from userName and the address from userName
    // and mailDomain.
    EXPECT_EQ(message.writes[0], "From:zhang <zhang@163.com>\r\n");
    EXPECT_EQ(message.writes[1], "To:li@example.com <li@example.com>\r\n");
    EXPECT_EQ(
        message.writes[2],
        "X-Mailer:VelmoraV1.01\r\n"
        "Subject: =?gb2312?B?xOO1xMXz09G4+MTjt6LAtMHLuti/qA==?=\r\n"
        "Date: Sun, 1 Mar 2026 09:30:05 +0800\r\n"
        "Message-ID: <1772328605." +
            t +
            "@163.com>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: multipart/alternative; \r\n"
            "\tboundary=\"----=_NextPart_" +
            t +
            "\"\r\n"
            "\r\n"
            "This mail is In MIME format. Your mail interface does Not appear To support this "
            "format.\r\n"
            "\r\n"
            "\r\n");
    // The text part comes before the HTML part. Each body is followed by blank lines and then the
    // delimiter, and the closing delimiter ends in "--".
    EXPECT_EQ(message.writes[3], "------=_NextPart_" + t +
                                     "\r\n"
                                     "Content-type: text/plain; charset=gb2312\r\n"
                                     "Content-Transfer-Encoding: 8bit\r\n"
                                     "\r\n" +
                                     Gb("小李：\r\n\r\n新年快乐") +
                                     "\r\n"
                                     "\r\n"
                                     "\r\n"
                                     "------=_NextPart_" +
                                     t +
                                     "\r\n"
                                     "Content-type: text/HTML; charset=gb2312\r\n"
                                     "Content-Transfer-Encoding: 8bit\r\n"
                                     "\r\n" +
                                     Gb("<html>\r\n<body>贺卡</body>\r\n</html>") +
                                     "\r\n"
                                     "\r\n"
                                     "------=_NextPart_" +
                                     t +
                                     "--\r\n"
                                     "\r\n");
    // The last write is the dot line that ends the message data.
    EXPECT_EQ(message.writes[4], ".\r\n");
    EXPECT_TRUE(message.eightBit);
    // Size leaves out the three bytes of the closing dot line.
    EXPECT_EQ(message.Size(), message.Bytes().size() - 3);
    EXPECT_EQ(message.Bytes(), message.writes[0] + message.writes[1] + message.writes[2] +
                                   message.writes[3] + message.writes[4]);
}

TEST(MimeTest, BoundaryTokenDrawsFromTheWholeAlphabet) {
    std::vector<double> draws;
    // Each draw falls in the middle of its own slot, so the first 63 of the 72 drawn characters
    // follow the alphabet in order.
    for (size_t i = 0; i < kAlphabet.size(); ++i) draws.push_back((i + 0.5) / 63.0);
    ScriptedRandomSource random(draws);
    std::string tokens;
    for (int i = 0; i < 3; ++i) tokens += BoundaryToken(random);
    EXPECT_EQ(tokens.substr(0, 63), kAlphabet);

    // 0.9999999999 and 1.0 both give '_', and -0.5 gives 'a'. Draws outside [0, 1) are clamped to
    // the ends of the alphabet.
    ScriptedRandomSource edges({0.0, 0.9999999999, 1.0, -0.5});
    EXPECT_EQ(BoundaryToken(edges), "a__aa__aa__aa__aa__aa__a");
}

TEST(MimeTest, TwoRecipientsDifferOnlyInToAndBoundary) {
    // Both messages draw from the same unseeded source, so the two tokens must come out different.
    UnseededRandomSource random;
    MimeInput input = Input();
    const MimeMessage first = BuildMimeMessage(input, random);
    input.recipient = "wang@example.org";
    const MimeMessage second = BuildMimeMessage(input, random);

    const std::string t1 = Token(first);
    const std::string t2 = Token(second);
    ASSERT_NE(t1, t2);
    for (const std::string& t : {t1, t2})
        for (char c : t) EXPECT_NE(kAlphabet.find(c), std::string_view::npos) << t;

    EXPECT_EQ(second.writes[1], "To:wang@example.org <wang@example.org>\r\n");
    std::string rest = second.writes[2] + second.writes[3];
    // Every copy of the second token is swapped for the first. After that, the headers and the
    // parts must match, so only the To line and the token differ.
    for (size_t at; (at = rest.find(t2)) != std::string::npos;) rest.replace(at, t2.size(), t1);
    EXPECT_EQ(rest, first.writes[2] + first.writes[3]);
    EXPECT_EQ(second.writes[0], first.writes[0]);
}

TEST(MimeTest, LineEndsAreCrLfOnlyAndDotLinesAreDoubled) {
    MimeInput input = Input();
    // Lone LF, lone CR and CR LF each end a line here, and lines that start with a dot appear
    // three times.
    input.page = ".top\n..two\rmid.dle\r\n.\n\r.\n";
    input.userName = "zh\nang";  // a line break in a header value starts no header of its own
    // The line break inside the recipient must not create a Bcc header.
    input.recipient = "li@example.com\r\nBcc: evil@example.com";
    ScriptedRandomSource random({0.3});
    const MimeMessage message = BuildMimeMessage(input, random);
    // Every line break becomes CR LF, and each line that starts with '.' gets one more dot. So
    // ".top" gives "..top" and "..two" gives "...two".
    EXPECT_EQ(HtmlBody(message), "..top\r\n...two\r\nmid.dle\r\n..\r\n\r\n..\r\n");

    const std::string bytes = message.Bytes();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            EXPECT_EQ(bytes[i + 1], '\n') << i;
        }
        if (bytes[i] == '\n') {
            EXPECT_EQ(bytes[i - 1], '\r') << i;
        }
    }
    // The LF in the user name becomes a space in both the name and the address.
    EXPECT_EQ(message.writes[0], "From:zh ang <zh ang@163.com>\r\n");
    // The To write is one line, so splitting it gives that line plus the empty tail.
    EXPECT_EQ(Lines(message.writes[1]).size(), 2u);
    EXPECT_TRUE(bytes.ends_with("\r\n\r\n.\r\n"));
    // "\r\n.\r\n" occurs only at the end, so no line in the body can end the message early.
    EXPECT_EQ(bytes.find("\r\n.\r\n"), bytes.size() - 5);
}

// An empty page gets 7bit, and its body is nothing but the blank lines before the closing
// delimiter.
TEST(MimeTest, EmptyPageGivesAnHtmlPartOfBlankLines) {
    MimeInput input = Input();
    input.page.clear();
    ScriptedRandomSource random({0.0});
    const MimeMessage message = BuildMimeMessage(input, random);
    EXPECT_TRUE(message.writes[3].ends_with(
        "Content-type: text/HTML; charset=gb2312\r\nContent-Transfer-Encoding: 7bit\r\n"
        "\r\n\r\n\r\n------=_NextPart_" +
        std::string(24, 'a') + "--\r\n\r\n"));
}

// The limit is 998 bytes per line after the page is converted to GB and its dots are doubled. Any
// longer line sends the whole HTML part as base64.
TEST(MimeTest, PageWithAnOverlongLineGoesBase64) {
    const struct {
        const char* name;
        std::string page;
        bool base64;
    } cases[] = {
        {"998 bytes", std::string(998, 'x'), false},
        {"999 bytes", "<p>\r\n" + std::string(999, 'x') + "\r\n</p>", true},
        {"998 bytes after doubling the dot", "." + std::string(996, 'x'), false},
        {"999 bytes after doubling the dot", "." + std::string(997, 'x'), true},
        {"500 Chinese characters are 1000 bytes", std::string(), true},
    };
    // The last case starts empty and is filled here: 500 Chinese characters of two bytes each make
    // a single 1000-byte line.
    for (auto c : cases) {
        if (c.page.empty())
            for (int i = 0; i < 500; ++i) c.page += "贺";
        MimeInput input = Input();
        input.page = c.page;
        ScriptedRandomSource random({0.1});
        const MimeMessage message = BuildMimeMessage(input, random);
        const bool encoded = message.writes[3].find(
                                 "Content-type: text/HTML; charset=gb2312\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\n") != std::string::npos;
        EXPECT_EQ(encoded, c.base64) << c.name;
        for (const std::string& line : Lines(message.Bytes()))
            EXPECT_LE(line.size(), 998u) << c.name;
        if (!encoded) continue;
        const std::string body = HtmlBody(message);
        for (const std::string& line : Lines(body)) EXPECT_LE(line.size(), 76u) << c.name;
        // The base64 body is split into 76-character lines, and the first line is full, because
        // every page here is longer than 57 bytes.
        EXPECT_EQ(Lines(body).front().size(), 76u) << c.name;
        // When decoded, the body gives back the page converted to the code page. Line endings are
        // not changed, since these pages are already CR LF.
        EXPECT_EQ(Base64Decode(body), Gb(c.page)) << c.name;
    }
}

// Each text part says how it travels: as it is where the transport takes 8-bit text, in base64
// where it does not; the text part holds the card's text in its own charset.
TEST(MimeTest, TextPartsDeclareTheirTransferEncoding) {
    // The eightBit setting of the input decides whether the parts go as they are or in base64. An
    // empty text part goes as 7bit in both cases.
    const struct {
        const char* name;
        bool eightBit;
        std::string text;
        const char* plain;  // the text part's head
        const char* html;   // the HTML part's encoding
    } cases[] = {
        {"8-bit transport", true, "致小李\r\n",
         "text/plain; charset=gb2312\r\nContent-Transfer-Encoding: 8bit\r\n", "8bit"},
        {"7-bit transport", false, "致小李\r\n",
         "text/plain; charset=gb2312\r\nContent-Transfer-Encoding: base64\r\n", "base64"},
        {"text beyond GBK", true, "致𠀋\r\n",
         "text/plain; charset=GB18030\r\nContent-Transfer-Encoding: 8bit\r\n", "8bit"},
        {"no text", false, "", "text/plain; charset=gb2312\r\nContent-Transfer-Encoding: 7bit\r\n",
         "base64"},
    };
    for (const auto& c : cases) {
        MimeInput input = Input();
        input.eightBit = c.eightBit;
        input.text = c.text;
        ScriptedRandomSource random({0.2});
        const MimeMessage message = BuildMimeMessage(input, random);
        const std::string& parts = message.writes[3];
        EXPECT_NE(parts.find(c.plain), std::string::npos) << c.name << "\n" << parts;
        EXPECT_NE(
            parts.find(std::string("text/HTML; charset=gb2312\r\nContent-Transfer-Encoding: ") +
                       c.html + "\r\n"),
            std::string::npos)
            << c.name;
        EXPECT_EQ(message.eightBit, c.eightBit) << c.name;
        // On a 7-bit transport the HTML part also goes as base64, and no byte of the message may
        // be 0x80 or above.
        if (!c.eightBit) {
            EXPECT_EQ(Base64Decode(HtmlBody(message)), Gb(input.page)) << c.name;
            for (unsigned char byte : message.Bytes()) EXPECT_LT(byte, 0x80) << c.name;
        }
        // The text body runs from the blank line after its head to the blank line before the next
        // delimiter.
        const size_t plain = parts.find("\r\n\r\n", parts.find(c.plain)) + 4;
        const std::string body = parts.substr(plain, parts.find("\r\n\r\n--", plain) - plain);
        EXPECT_EQ(c.eightBit ? body : Base64Decode(body), codepage::FromUtf8(c.text)) << c.name;
    }
}

// A page that goes as GB18030 does not keep a <meta> that calls it gb2312.
TEST(MimeTest, TheMetaCharsetNamesThePartsCharset) {
    // The page names gb2312 in its meta tag but holds a character beyond GBK. The part is
    // therefore labelled GB18030, and the meta tag is rewritten to match.
    const std::string meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    MimeInput input = Input();
    input.page = "<html><head>" + meta + "gb2312\"></head><body>𠀋</body></html>";
    ScriptedRandomSource random({0.2});
    const MimeMessage message = BuildMimeMessage(input, random);
    EXPECT_NE(message.writes[3].find("Content-type: text/HTML; charset=GB18030"),
              std::string::npos);
    EXPECT_NE(HtmlBody(message).find(meta + "GB18030\">"), std::string::npos) << HtmlBody(message);

    const struct {
        std::string page;
        std::string expected;
    } cases[] = {
        {"<META charset='utf-8'><p>", "<META charset='GB18030'><p>"},
        {"<meta charset=gb2312>", "<meta charset=GB18030>"},
        {"<meta charset=GB18030>", "<meta charset=GB18030>"},
        {"<meta name=x><p>charset=gb2312</p>", "<meta name=x><p>charset=gb2312</p>"},
        {"<meta charset=", "<meta charset="},
    };
    // WithMetaCharset only changes a charset value inside a <meta> tag. It keeps the tag's letter
    // case and quotes. Text elsewhere, and a charset with no value, stay as they are.
    for (const auto& c : cases) EXPECT_EQ(WithMetaCharset(c.page, "GB18030"), c.expected) << c.page;
}

TEST(MimeTest, LoneLineBreaksBecomeCrLfInsideBase64Too) {
    MimeInput input = Input();
    // 1200 'y' bytes on one line force base64, which shows that lone LF and CR are still turned
    // into CR LF before encoding.
    input.page = "a\nb\r" + std::string(1200, 'y');
    ScriptedRandomSource random({0.1});
    const MimeMessage message = BuildMimeMessage(input, random);
    EXPECT_EQ(Base64Decode(HtmlBody(message)), "a\r\nb\r\n" + std::string(1200, 'y'));
}

// Text beyond GBK in either the subject or the page makes both the subject and the HTML part use
// GB18030.
TEST(MimeTest, TextBeyondGbkIsLabelledGb18030) {
    const struct {
        const char* subject;
        const char* page;
        const char* charset;
    } cases[] = {
        {"新年快乐", "<p>贺</p>", "gb2312"},
        {"新年😀", "<p>贺</p>", "GB18030"},
        {"新年快乐", "<p>𠀀</p>", "GB18030"},
    };
    for (const auto& c : cases) {
        MimeInput input = Input();
        input.subject = c.subject;
        input.page = c.page;
        ScriptedRandomSource random({0.2});
        const MimeMessage message = BuildMimeMessage(input, random);
        const std::string charset = c.charset;
        EXPECT_NE(message.writes[2].find("Subject: =?" + charset + "?B?"), std::string::npos)
            << c.subject;
        EXPECT_NE(message.writes[3].find("Content-type: text/HTML; charset=" + charset),
                  std::string::npos)
            << c.page;
    }
}

// Plain ASCII and empty subjects go as they are. A tab, text that looks like an encoded word,
// non-ASCII text, or an ASCII subject too long for one line are all encoded.
TEST(MimeTest, SubjectEncoding) {
    const struct {
        const char* name;
        std::string subject;
        bool encoded;
    } cases[] = {
        {"plain ASCII", "Happy New Year", false},
        {"empty", "", false},
        {"Chinese", "新年快乐", true},
        {"long Chinese", std::string(), true},
        {"mixed with a four-byte character", "ab新年😀快乐cd新年快乐新年快乐新年快乐新年快乐x😀y",
         true},
        {"looks like an encoded word", "=?utf-8?B?aGk=?=", true},
        {"tab", "a\tb", true},
        {"over-long ASCII", std::string(1500, 'k'), true},
    };
    for (auto c : cases) {
        // This fills in the "long Chinese" case: 60 characters, where every third one, starting
        // with the first, is 'k' and the rest are 贺.
        if (c.name == std::string_view("long Chinese"))
            for (int i = 0; i < 60; ++i) c.subject += i % 3 ? "贺" : "k";
        MimeInput input = Input();
        input.subject = c.subject;
        ScriptedRandomSource random({0.2});
        const std::string header = BuildMimeMessage(input, random).writes[2];
        // "Subject: " is 9 bytes, and the field runs up to the CR LF before the Date header.
        const size_t start = header.find("Subject: ") + 9;
        const size_t end = header.find("\r\nDate: ");
        const std::string field = header.substr(start, end - start);
        if (!c.encoded) {
            EXPECT_EQ(field, c.subject) << c.name;
            continue;
        }
        // Each line holds one encoded word of whole characters, labelled with the character
        // set the subject needs: GBK as "gb2312", beyond it "GB18030".
        const std::string wordStart =
            std::string("=?") + (codepage::FitsGbk(c.subject) ? "gb2312" : "GB18030") + "?B?";
        std::string decoded;
        const std::vector<std::string> lines = Lines(field);
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string word = lines[i];
            if (i > 0) {
                ASSERT_EQ(word.front(), ' ') << c.name;
                word.erase(0, 1);
            }
            EXPECT_LE(word.size(), 75u) << c.name;
            // Each encoded word is at most 75 bytes, and each folded line at most 76, counting
            // "Subject: " on the first line.
            EXPECT_LE(lines[i].size() + (i == 0 ? 9 : 0), 76u) << c.name;
            ASSERT_TRUE(word.starts_with(wordStart) && word.ends_with("?=")) << word;
            const std::string bytes =
                Base64Decode(word.substr(wordStart.size(), word.size() - wordStart.size() - 2));
            // A word that cut a character in half would decode to U+FFFD, the replacement
            // character, so none may appear.
            EXPECT_EQ(codepage::ToUtf8(bytes).find("\xEF\xBF\xBD"), std::string::npos)
                << c.name << " word " << i;
            decoded += bytes;
        }
        // All the words joined together must decode back to the full subject.
        EXPECT_EQ(codepage::ToUtf8(decoded), c.subject) << c.name;
    }
}

// Long names, domain, recipient, subject and page must all be folded or encoded until every line
// is 998 bytes or less.
TEST(MimeTest, NoLineIsOverlongWhateverTheInput) {
    MimeInput input = Input();
    input.userName = std::string(700, 'u');
    input.mailDomain = std::string(600, 'd') + ".com";
    input.recipient = std::string(500, 'r') + "名" + std::string(800, 'r');
    input.subject = std::string(300, 's') + " " + std::string(900, 's');
    input.page = std::string(5000, 'p');
    ScriptedRandomSource random({0.4});
    const MimeMessage message = BuildMimeMessage(input, random);
    for (const std::string& line : Lines(message.Bytes())) EXPECT_LE(line.size(), 998u);
}

// The 700-byte name forces a fold. The break comes before " <", and the address goes on the
// continuation line.
TEST(MimeTest, LongHeaderFoldsAtTheSpaceBeforeTheAddress) {
    MimeInput input = Input();
    input.userName = std::string(700, 'u');
    ScriptedRandomSource random({0.4});
    const std::string from = BuildMimeMessage(input, random).writes[0];
    EXPECT_EQ(from, "From:" + input.userName + "\r\n <" + input.userName + "@163.com>\r\n");
}

// The domain is trimmed, and an empty domain falls back to "localhost". Non-ASCII characters,
// spaces and angle brackets are removed, and a leading dot left behind after that is dropped too.
TEST(MimeTest, MessageIdStaysUniqueAndWellFormed) {
    const struct {
        const char* domain;
        const char* idRight;
    } cases[] = {{"163.com", "@163.com>"},
                 {" qq.com ", "@qq.com>"},
                 {"", "@localhost>"},
                 {"网易.com", "@com>"},
                 {"a b<c>", "@abc>"}};
    for (const auto& c : cases) {
        MimeInput input = Input();
        input.mailDomain = c.domain;
        ScriptedRandomSource random({0.0});
        const std::string header = BuildMimeMessage(input, random).writes[2];
        EXPECT_NE(
            header.find("Message-ID: <1772328605." + std::string(24, 'a') + c.idRight + "\r\n"),
            std::string::npos)
            << c.domain;
    }
}

// The day has no leading zero and the time is always two-digit. The offset in minutes becomes
// ±HHMM, so -330 gives -0530.
TEST(MimeTest, DateHeaderFormat) {
    const struct {
        Date date;
        int hour, minute, second, offset;
        const char* text;
    } cases[] = {
        {{1970, 1, 1}, 0, 0, 0, 0, "Thu, 1 Jan 1970 00:00:00 +0000"},
        {{2000, 2, 29}, 23, 59, 59, -330, "Tue, 29 Feb 2000 23:59:59 -0530"},
        {{1999, 12, 31}, 12, 0, 7, 60, "Fri, 31 Dec 1999 12:00:07 +0100"},
        {{2024, 1, 1}, 8, 5, 0, 480, "Mon, 1 Jan 2024 08:05:00 +0800"},
        {{2026, 3, 1}, 9, 30, 5, 480, "Sun, 1 Mar 2026 09:30:05 +0800"},
    };
    for (const auto& c : cases) {
        LocalTime time;
        time.date = c.date;
        time.hour = c.hour;
        time.minute = c.minute;
        time.second = c.second;
        time.utcOffsetMinutes = c.offset;
        EXPECT_EQ(FormatMailDate(time), c.text);
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The smallest GIF: 2 x 1 pixels, one global colour.
std::string TinyGif() {
    // 19 bytes of header and colour table, then 16 bytes of image data and trailer.
    return std::string("GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00", 19) +
           std::string("\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 16);
}

// A GIF picture and the card picture marker inside an <object> make the message multipart/related.
// The alternative part is nested inside it, and the picture is its own base64 part.
TEST(MimeTest, PictureGoesAsARelatedPartShownInsideTheObject) {
    MimeInput input = Input();
    // The marker sits inside an object of width 550 and height 400. The image tag put in its place
    // must take those sizes.
    input.page =
        "<html><body><object width=\"550\" height=\"400\"><!--card picture-->"
        "<p>.</p></object></body></html>";
    // The uniqueId and the mail domain together make the picture's Content-ID.
    input.uniqueId = "42.abc";
    input.picture = TinyGif() + std::string(200, 'x');  // long enough for several lines
    ScriptedRandomSource random({0.0, 0.5, 0.999});
    const MimeMessage message = BuildMimeMessage(input, random);
    const std::string t = "aF_aF_aF_aF_aF_aF_aF_aF_";
    const std::string& header = message.writes[2];
    // The Related boundary uses the same token as NextPart, so both can be predicted from one run
    // of draws.
    EXPECT_NE(header.find("Content-Type: multipart/related; type=\"multipart/alternative\"; \r\n"
                          "\tboundary=\"----=_Related_" +
                          t + "\"\r\n\r\nThis mail is In MIME"),
              std::string::npos)
        << header;
    const std::string& parts = message.writes[3];
    // The related parts must begin with the first Related delimiter, followed at once by the
    // nested alternative head.
    EXPECT_EQ(parts.rfind("------=_Related_" + t +
                              "\r\nContent-Type: multipart/alternative; \r\n"
                              "\tboundary=\"----=_NextPart_" +
                              t + "\"\r\n\r\n------=_NextPart_" + t,
                          0),
              0u);
    // The marker is replaced by an img tag that points at the Content-ID and takes its size from
    // the enclosing object.
    EXPECT_NE(HtmlBody(message).find(
                  "<object width=\"550\" height=\"400\"><img src=\"cid:card.42.abc@163.com\" "
                  "width=\"550\" height=\"400\""),
              std::string::npos);
    const std::string pictureHead = "------=_Related_" + t +
                                    "\r\nContent-Type: image/gif; name=\"card.gif\"\r\n"
                                    "Content-Transfer-Encoding: base64\r\n"
                                    "Content-ID: <card.42.abc@163.com>\r\n"
                                    "Content-Disposition: inline; filename=\"card.gif\"\r\n\r\n";
    const size_t head = parts.find(pictureHead);
    ASSERT_NE(head, std::string::npos);
    const size_t start = head + pictureHead.size();
    const size_t end = parts.find("\r\n\r\n------=_Related_" + t + "--\r\n\r\n", start);
    ASSERT_NE(end, std::string::npos);
    // 4 bytes of blank line, 16 for "------=_Related_", 24 for the token, then "--\r\n" and
    // "\r\n". So the closing delimiter is the very end of the parts.
    EXPECT_EQ(end + 4 + 16 + 24 + 4 + 2, parts.size());
    const std::string base64 = parts.substr(start, end - start);
    const std::vector<std::string> lines = Lines(base64);
    ASSERT_GT(lines.size(), 2u);
    // Every base64 line except the last is a full 76 characters long.
    for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 76u);
    EXPECT_EQ(Base64Decode(base64), input.picture);
}

// With no picture, a picture that is not a GIF, or no marker in the page, the message must match
// the same input without a picture, byte for byte.
TEST(MimeTest, WithoutAPlaceOrAPictureTheMessageIsAsItWas) {
    struct Case {
        const char* why;
        std::string page;
        std::string picture;
    };
    const Case cases[] = {
        {"no picture", "<object><!--card picture--></object>", ""},
        {"not a GIF", "<object><!--card picture--></object>", "PNG....."},
        {"no place for it", "<p>no card here</p><embed src=\"x.swf\">", TinyGif()},
    };
    for (const Case& c : cases) {
        MimeInput plain = Input();
        plain.page = c.page;
        MimeInput withPicture = plain;
        withPicture.picture = c.picture;
        // Two sources with the same script give both builds the same boundary token.
        ScriptedRandomSource first({0.3, 0.7}), second({0.3, 0.7});
        EXPECT_EQ(BuildMimeMessage(withPicture, first).Bytes(),
                  BuildMimeMessage(plain, second).Bytes())
            << c.why;
    }
}

}  // namespace
}  // namespace velmora
