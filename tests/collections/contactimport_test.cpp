/*
 * Tests reading contact files exported by other programs and turning them into address-book
 * changes. ParseContactFile detects vCard or CSV and the text encoding. It yields
 * ImportedContacts, each with a name, an address, an optional birthday, a damage mark and the
 * source line where it starts, plus a list of warnings. PreviewContactImport then sorts those
 * contacts against a TextList address book into added, existing and refused, and Changes() turns
 * the result into ListChanges. ExportVCards writes the book back out as vCards that ParseVCards
 * reads again.
 */
#include "collections/contactimport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/codepage.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::Gb;

// Opened in binary mode so line ends and encoded bytes reach the parser unchanged. A missing
// fixture fails the current test and returns an empty string.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(VELMORA_TESTS_DIR) + "/collections/contacts/" + name,
                     std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One contact as a line: name, address and birthday, so a table shows them at a glance.
std::string Show(const ImportedContact& contact) {
    // The birthday is appended only when one was read, in FormatContactBirthday form, so a
    // yearless one shows as "--02-29".
    std::string shown = contact.name + " <" + contact.address + ">";
    if (contact.birthday) shown += " " + FormatContactBirthday(*contact.birthday);
    return shown;
}

// Besides rendering, this asserts that no contact carries damage, so every case that uses Shown
// also checks that the file was read whole.
std::vector<std::string> Shown(const ContactFile& file) {
    std::vector<std::string> shown;
    for (const auto& contact : file.contacts) {
        EXPECT_EQ(contact.damage, ContactDamage::None) << Show(contact);
        shown.push_back(Show(contact));
    }
    return shown;
}

using Lines = std::vector<std::string>;

// Samples written by us in the layout each program exports (see contacts/README.md).
TEST(ContactImportTest, SamplesOfEachExport) {
    using Kind = ContactFile::Kind;
    // Each sample must yield its kind, the encoding name reported for it, its contacts in file
    // order and no warnings. A contact with two addresses becomes one imported contact per address
    // with the same name and birthday, as the first two phone-2.1 and gmail rows show.
    const struct {
        const char* file;
        Kind kind;
        const char* encoding;
        Lines contacts;
    } cases[] = {
        {"phone-2.1.vcf",
         Kind::VCard,
         "UTF-8",
         {"王小明 <wxm@example.com> 1985-03-12", "王小明 <Wang.XM@Example.ORG> 1985-03-12",
          "赵六 <>", "小美 <mei@example.net> 1992-02-29"}},
        {"gb2312-2.1.vcf", Kind::VCard, "UTF-8", {"张三 <zhangsan@example.cn>"}},
        {"desktop-3.0.vcf",
         Kind::VCard,
         "UTF-8",
         {"Lei <lilei@example.com> --02-29", "Lei <lei.li@work.example.com> --02-29",
          "韩梅梅 <hanmeimei@example.com> --07-04"}},
        {"contacts-4.0.vcf",
         Kind::VCard,
         "UTF-8",
         {"Ørjan Hansen <orjan@example.no> --12-24", "孙悟空 <wukong@example.com> 2000-10-10"}},
        {"gmail.csv",
         Kind::Csv,
         "UTF-8",
         {"Zhou Jie <zhoujie@example.com> 1979-01-18", "Zhou Jie <jie.zhou@example.org> 1979-01-18",
          "洋洋 <liuyang@example.com> --08-15", "nobody-name <nobody-name@example.com>"}},
        {"outlook.csv",
         Kind::Csv,
         "GB18030",
         {"Wei Zhang <zhang.wei@example.com> 1985-03-12", "Wei Zhang <zw@example.cn> 1985-03-12",
          "黄晓 <huangxiao@example.com>"}},
        {"qq.csv",
         Kind::Csv,
         "UTF-8",
         {"马小云 <xiaoyun@qq.example> 1990-05-20", "周, 杰 <zhoujie@qq.example> --05-01",
          "周, 杰 <jay@qq.example> --05-01"}},
        {"netease.csv",
         Kind::Csv,
         "GB18030",
         {"钱多多 <qianduoduo@163.example> 1988-11-02", "孙丽 <SUNLI@126.example>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ContactFile file = ParseContactFile(Fixture(c.file));
        EXPECT_EQ(file.kind, c.kind);
        EXPECT_EQ(file.encoding, c.encoding);
        EXPECT_EQ(Shown(file), c.contacts);
        EXPECT_EQ(file.warnings, Lines{});
    }
}

TEST(ContactImportTest, VCardLinesAndValues) {
    // The cases cover mixed line ends, unfolding of a line continued with a tab, and a
    // quoted-printable run split by a soft line break that must join back into one character. They
    // also cover building the name from N, taking the text before "@" when no name is given,
    // backslash escapes, quoted parameters, lower-case property names, text outside any card, and
    // GB18030 and UTF-16 input.
    const struct {
        const char* what;
        std::string bytes;
        Lines contacts;
    } cases[] = {
        {"CR, LF and CR LF line ends mixed",
         "BEGIN:VCARD\rFN:A\nEMAIL:a@x\r\nEND:VCARD\rBEGIN:VCARD\nFN:B\nEMAIL:b@x\nEND:VCARD",
         {"A <a@x>", "B <b@x>"}},
        {"a fold with a tab, inside a character's quoted-printable run",
         "BEGIN:VCARD\r\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=E5=BC=\r\n=A0\r\nEMAIL:z@x\r\n"
         "\tample.com\r\nEND:VCARD\r\n",
         {"张 <z@xample.com>"}},
        {"N alone, Latin order and Chinese order",
         "BEGIN:VCARD\nN:Smith;John;Q;Dr.;\nEMAIL:j@x\nEND:VCARD\n"
         "BEGIN:VCARD\nN:欧阳;娜娜\nEMAIL:o@x\nEND:VCARD\n",
         {"John Q Smith <j@x>", "欧阳娜娜 <o@x>"}},
        {"escapes, quoted parameters, lower-case names, text outside cards",
         "junk before\nbegin:vcard\nfn:a\\;b\\\\c\nemail;type=\"a;b:c\":q@x\nend:vcard\njunk\n",
         {"a;b\\c <q@x>"}},
        {"no name at all: what precedes the @",
         "BEGIN:VCARD\nEMAIL:lone.wolf@x\nEND:VCARD\n",
         {"lone.wolf <lone.wolf@x>"}},
        {"a GBK name without a charset in a GB18030 file",
         Gb("BEGIN:VCARD\r\nFN:李雷\r\nEMAIL:l@x\r\nBDAY:1980-1-2\r\nEND:VCARD\r\n"),
         {"李雷 <l@x> 1980-01-02"}},
        {"UTF-16 with its byte order mark",
         std::string("\xFF\xFE", 2) +
             [] {
                 std::string wide;
                 // Appending a zero byte after each ASCII byte gives UTF-16 little-endian code
                 // units, matching the FF FE byte order mark put in front.
                 for (const char c : std::string("BEGIN:VCARD\r\nFN:W\r\nEMAIL:w@x\r\nEND:VCARD"))
                     wide.append(1, c).append(1, '\0');
                 return wide;
             }(),
         {"W <w@x>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ContactFile file = ParseContactFile(c.bytes);
        // Every case here must be detected as vCard whatever its line ends or encoding.
        EXPECT_EQ(file.kind, ContactFile::Kind::VCard);
        EXPECT_EQ(Shown(file), c.contacts);
    }
}

TEST(ContactImportTest, CsvFieldsAndSeparators) {
    // The separator is found from the file (comma, semicolon or tab) and the address column from
    // its header, in English or Chinese. A header row with no such column is not read as CSV, as
    // the next test shows. A short row still yields a contact, and "2/29/2000" is read as month,
    // day, year.
    const struct {
        const char* what;
        std::string bytes;
        Lines contacts;
    } cases[] = {
        {"quoted commas, doubled quotes and a CR LF inside a field",
         "Name,E-mail Address,Notes\r\n\"Wu, \"\"Ah\"\" Fei\",wu@x,\"one\r\ntwo\"\r\nB,b@x,\r\n",
         {"Wu, \"Ah\" Fei <wu@x>", "B <b@x>"}},
        {"semicolons, a last line without its line break",
         "Name;Email;Phone\nA;a@x;1\nB;b@x;2",
         {"A <a@x>", "B <b@x>"}},
        {"tabs, blank rows, a short row",
         "姓名\t邮箱\t生日\n\n甲\tj@x\n\t\t\n乙\ty@x\t2/29/2000\n",
         {"甲 <j@x>", "乙 <y@x> 2000-02-29"}},
        {"several address columns in Chinese, type columns left out",
         "姓名,电子邮件地址,电子邮件类型,电子邮件 2 地址,电子邮件显示名称\n丙,b@x,SMTP,c@x,丙 "
         "(b@x)\n",
         {"丙 <b@x>", "丙 <c@x>"}},
        {"text after a closing quote is kept", "Name,Email\n\"A\" B,a@x\n", {"A B <a@x>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ContactFile file = ParseContactFile(c.bytes);
        EXPECT_EQ(file.kind, ContactFile::Kind::Csv);
        EXPECT_EQ(Shown(file), c.contacts);
    }
}

TEST(ContactImportTest, FilesThatAreNeitherReadAsUnknown) {
    // The explicit length 10 is needed because the last sample holds zero bytes, which would end a
    // C string early. The header-only "Name,Phone" file has no address column.
    for (const std::string& bytes :
         {std::string(), std::string("\n\n"), std::string("Name,Phone\nA,1\n"),
          std::string("just some text\n"), std::string("\x89PNG\r\n\x1a\n\0\0", 10)}) {
        EXPECT_EQ(ParseContactFile(bytes).kind, ContactFile::Kind::Unknown) << bytes;
    }
}

TEST(ContactImportTest, Birthdays) {
    // Accepted forms include compact and dashed dates (with any time part dropped), yearless
    // "--MMDD" with or without a dash, and slash dates year-first or month-first with a four-digit
    // year. Dates with 年, 月 and 日 are accepted too, and surrounding spaces are trimmed. A
    // two-digit year such as "12/03/85" is refused. 29 February is refused in 1985 but accepted
    // without a year.
    const struct {
        const char* text;
        std::optional<ContactBirthday> birthday;
    } cases[] = {
        {"19850312", ContactBirthday{1985, 3, 12}},
        {"1985-03-12", ContactBirthday{1985, 3, 12}},
        {"1985-03-12T08:00:00Z", ContactBirthday{1985, 3, 12}},
        {"--0312", ContactBirthday{0, 3, 12}},
        {"--03-12", ContactBirthday{0, 3, 12}},
        {"--0229", ContactBirthday{0, 2, 29}},
        {"1985/3/9", ContactBirthday{1985, 3, 9}},
        {"3/12/1985", ContactBirthday{1985, 3, 12}},
        {"1985年3月12日", ContactBirthday{1985, 3, 12}},
        {"3月12日", ContactBirthday{0, 3, 12}},
        {" 2000-02-29 ", ContactBirthday{2000, 2, 29}},
        {"1985-02-29", std::nullopt},
        {"1985-13-01", std::nullopt},
        {"--0230", std::nullopt},
        {"0/0/00", std::nullopt},
        {"12/03/85", std::nullopt},
        {"---12", std::nullopt},
        {"", std::nullopt},
        {"tomorrow", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseContactBirthday(c.text), c.birthday) << c.text;
    // Year 0 is written as "--" and other years are padded to four digits, so 988 gives
    // "0988-12-01".
    EXPECT_EQ(FormatContactBirthday({0, 2, 29}), "--02-29");
    EXPECT_EQ(FormatContactBirthday({988, 12, 1}), "0988-12-01");
}

// What the preview makes of a file, against an address book.
struct Grouped {
    // Each group holds one rendered line per contact so whole groups compare as string vectors.
    Lines added, existing, refused;
};

// Builds a sorted book from the given lines, previews the parsed file against it and renders the
// three groups. An existing contact gets " as " plus the book entry it matched. A refused one gets
// "refusal/damage line N", with both enums cast to int and N being the line where the contact
// starts.
Grouped Preview(const std::string& bytes, const Lines& book = {}) {
    TextList contacts(TextList::Order::Sorted);
    contacts.AddAll(book);
    const ContactImportPreview preview = PreviewContactImport(ParseContactFile(bytes), contacts);
    Grouped grouped;
    for (const auto& c : preview.added) grouped.added.push_back(Show(c));
    for (const auto& c : preview.existing)
        grouped.existing.push_back(Show(c.contact) + " as " + c.entry);
    for (const auto& c : preview.refused)
        grouped.refused.push_back(Show(c.contact) + " " +
                                  std::to_string(static_cast<int>(c.refusal)) + "/" +
                                  std::to_string(static_cast<int>(c.contact.damage)) + " line " +
                                  std::to_string(c.contact.line));
    return grouped;
}

TEST(ContactImportTest, DamagedFilesKeepWhatIsWhole) {
    const struct {
        const char* what;
        std::string bytes;
        Lines added;
        Lines refused;
        size_t warnings;
    } cases[] = {
        {"a card cut off: its address may be cut too",
         "BEGIN:VCARD\nFN:A\nEMAIL:a@x\nEND:VCARD\nBEGIN:VCARD\nFN:B\nEMAIL:b@exa",
         {"A <a@x>"},
         {"B <b@exa> 0/1 line 5"},
         0},
        {"a card cut off by the next one",
         "BEGIN:VCARD\nFN:A\nEMAIL:a@x\nBEGIN:VCARD\nFN:B\nEMAIL:b@x\nEND:VCARD\n",
         {"B <b@x>"},
         {"A <a@x> 0/1 line 1"},
         0},
        {"a line without a colon is passed over",
         "BEGIN:VCARD\nFN:A\nthis line has none\nEMAIL:a@x\nEND:VCARD\n",
         {"A <a@x>"},
         {},
         1},
        {"broken quoted-printable in a name",
         "BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:=E5=ZZ\nEMAIL:a@x\nEND:VCARD\n"
         "BEGIN:VCARD\nFN;QUOTED-PRINTABLE:=E5=B\nEMAIL:b@x\nEND:VCARD\n",
         {},
         {"a <a@x> 0/3 line 1", "b <b@x> 0/3 line 5"},
         0},
        {"an unknown charset and a birthday not understood are passed over",
         "BEGIN:VCARD\nFN;CHARSET=X-NOTHING:A\nEMAIL:a@x\nBDAY:someday\nEND:VCARD\n",
         {"A <a@x>"},
         {},
         2},
        {"a CSV quote never closed takes the rest of the file",
         "Name,Email\nA,a@x\n\"B,b@x\nC,c@x\n",
         {"A <a@x>"},
         {"B,b@x\nC,c@x\n <> 0/2 line 3"},
         0},
        {"undecodable bytes in a UTF-8 file",
         "姓名,邮箱\n张\xFF,z@x\n李四,l@x\n王五,w@x\n赵六,zl@x\n",
         {"李四 <l@x>", "王五 <w@x>", "赵六 <zl@x>"},
         {"张\xEF\x9F\xBF <z@x> 1/0 line 2"},
         0},
        {"undecodable bytes in a GB18030 file",
         Gb("姓名,邮箱\n") + "\x80\x80," + "z@x\n" + Gb("李四,l@x\n"),
         {"李四 <l@x>"},
         {"\xEF\x9E\x80\xEF\x9E\x80 <z@x> 1/0 line 2"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty book, so nothing can land in the existing group.
        const Grouped grouped = Preview(c.bytes);
        EXPECT_EQ(grouped.added, c.added);
        EXPECT_EQ(grouped.refused, c.refused);
        // The file is parsed again because Preview does not return the warnings.
        EXPECT_EQ(ParseContactFile(c.bytes).warnings.size(), c.warnings);
    }
}

TEST(ContactImportTest, PreviewSortsIntoThreeGroups) {
    const std::string file =
        "Name,E-mail 1 - Value\n"
        "New,new@x\n"
        "Old,LI@Example.com\n"         // in the book as li@example.com
        "Again,NEW@X\n"                // earlier in this file
        "No Address,\n"                // refused: no address
        "Broken,broken.example.com\n"  // no @
        "Bar|Name,bar@x\n"             // | in the name
        "\"Line\nBreak\",lb@x\n"       // control character in the name
        "Tab,\"t\t@x\"\n"              // control character in the address
        "Space,\"s p@x\"\n"            // a space in the address
        "Pipe,p|q@x\n";                // | in the address
    const Grouped grouped = Preview(file, {"老李|li@example.com ", "lone@x"});
    EXPECT_EQ(grouped.added, Lines{"New <new@x>"});
    EXPECT_EQ(grouped.existing, (Lines{"Old <LI@Example.com> as 老李|li@example.com ",
                                       "Again <NEW@X> as New|new@x"}));
    const auto refusal = [](ContactRefusal r) { return std::to_string(static_cast<int>(r)); };
    EXPECT_EQ(grouped.refused,
              (Lines{"No Address <> " + refusal(ContactRefusal::NoAddress) + "/0 line 5",
                     "Broken <broken.example.com> " + refusal(ContactRefusal::AddressWithoutAt) +
                         "/0 line 6",
                     "Bar|Name <bar@x> " + refusal(ContactRefusal::BarInName) + "/0 line 7",
                     "Line\nBreak <lb@x> " + refusal(ContactRefusal::ControlInName) + "/0 line 8",
                     "Tab <t\t@x> " + refusal(ContactRefusal::BadAddress) + "/0 line 10",
                     "Space <s p@x> " + refusal(ContactRefusal::BadAddress) + "/0 line 11",
                     "Pipe <p|q@x> " + refusal(ContactRefusal::BadAddress) + "/0 line 12"}));

    TextList book(TextList::Order::Sorted);
    book.Add("老李|li@example.com");
    // Only the added group produces changes: one Add to the Contacts list whose line is
    // "name|address".
    const auto changes = PreviewContactImport(ParseContactFile(file), book).Changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, ListChange::Kind::Add);
    EXPECT_EQ(changes[0].list, ListId::Contacts);
    EXPECT_EQ(changes[0].line, "New|new@x");
}

TEST(ContactImportTest, ExportReadsBackAsTheAddressBook) {
    TextList book(TextList::Order::Sorted);
    const std::string longName(40, 'x');
    // The book holds characters that vCard must escape, an entry with an empty name, one without a
    // bar, one with no address and one long enough to need folding.
    book.AddAll({"张三|zhang@example.com", "a,b;c\\d|abc@x", "|noname@x", "lone@x", "名字|",
                 longName + "长长长长长长长长长长|long@x"});
    const std::string vcards = ExportVCards(book);
    // Version 4.0 with CR LF line ends. Comma, semicolon and backslash in FN are each escaped with
    // a backslash.
    EXPECT_NE(vcards.find("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:a\\,b\\;c\\\\d\r\nEMAIL:abc@x\r\n"
                          "END:VCARD\r\n"),
              std::string::npos);
    // Folded at 75 bytes, between characters.
    size_t lines = 0;
    // Walks the output one CR LF line at a time. Each line must fit in 75 bytes and decode as
    // UTF-8 with no undecodable bytes, so no fold falls inside a multi-byte character.
    for (size_t start = 0, end; (end = vcards.find("\r\n", start)) != std::string::npos;
         start = end + 2, ++lines) {
        const std::string line = vcards.substr(start, end - start);
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_FALSE(codepage::HasUndecodableBytes(codepage::ToUtf8From("UTF-8", line).value()))
            << "a line ends inside a character: " << line;
    }
    EXPECT_GT(lines, 0u);

    // Sorted because export order is not what is checked. The "名字|" entry has no address and does
    // not come back, and entries without a name come back named by their address.
    Lines back = Shown(ParseVCards(vcards));
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back,
              (Lines{"a,b;c\\d <abc@x>", "lone@x <lone@x>", "noname@x <noname@x>",
                     longName + "长长长长长长长长长长 <long@x>", "张三 <zhang@example.com>"}));
}

}  // namespace
}  // namespace velmora
