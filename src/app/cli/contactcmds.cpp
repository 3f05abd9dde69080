// The address book's exchange with other programs: contacts brought in from vCard and CSV
// files, and written out as vCard.
#include <ostream>

#include "cli.h"
#include "collections/contactimport.h"
#include "headless.h"

namespace velmora::cli {
namespace {

// Printed by 'contacts --help' and registered as the command's whole help text. The output lines
// and exit statuses it promises are the ones RunImport and RunExport produce, so a change to
// either side needs the same change in the other.
constexpr const char* kContactsHelp =
    "Usage: velmora-cli contacts import FILE [--dry-run]\n"
    "       velmora-cli contacts export --vcard\n\n"
    "'import' adds the contacts of a vCard file (2.1, 3.0 or 4.0) or of a CSV file as QQ\n"
    "Mail, NetEase (163, 126), Gmail and Outlook export them (columns found by the header\n"
    "row) to the address book, one contact for each e-mail address, named by the nickname,\n"
    "else the full name, else the name's parts. The file may be UTF-8 (with or without a byte\n"
    "order mark), UTF-16 with a byte order mark, or GB18030/GBK. It prints one line for each:\n"
    "  add<TAB>NAME<TAB>ADDRESS[<TAB>birthday DATE]\n"
    "  already<TAB>NAME<TAB>ADDRESS<TAB>as LINE   (the address is there, letters' case\n"
    "                                             ignored, or earlier in the file)\n"
    "  refused<TAB>NAME<TAB>ADDRESS<TAB>line N: REASON\n"
    "and then how many of each. Refused are: no address, an address without \"@\" or with\n"
    "\"|\", a space or a control character, a name with \"|\" or a control character, text\n"
    "that does not decode, and records the file breaks off in (a card without END:VCARD, a\n"
    "CSV quote never closed, broken quoted-printable). Lines passed over are named on\n"
    "stderr. Birthdays are shown; the address book does not keep them yet.\n\n"
    "  --dry-run   only print what would be done; nothing is written\n\n"
    "'export --vcard' writes the address book to stdout as vCard 4.0 in UTF-8, one card for\n"
    "each contact (FN the name, else the address; EMAIL the address).\n\n"
    "Exit status: 0 every contact was added or there already, 1 some were refused or the\n"
    "address book could not be written, 2 bad input (a file that cannot be read, or that is\n"
    "neither vCard nor CSV with an e-mail column).\n";

// Gives the reason printed after "line N:" on a refused line. Damaged is narrowed by the contact's
// own damage kind, and a Damaged refusal whose damage is None falls through to the plain word
// "damaged". The empty string at the end is reached only for a value outside the enum.
std::string RefusalText(const ImportedContact& contact, ContactRefusal refusal) {
    switch (refusal) {
        case ContactRefusal::Damaged:
            switch (contact.damage) {
                case ContactDamage::CutOff:
                    return "the file ends inside this card (no END:VCARD)";
                case ContactDamage::QuoteNotClosed:
                    return "a quote opened here is never closed; the rest of the file is in it";
                case ContactDamage::BadQuotedPrintable:
                    return "broken quoted-printable text";
                case ContactDamage::None:
                    break;
            }
            return "damaged";
        case ContactRefusal::Undecodable:
            return "bytes that do not decode";
        case ContactRefusal::NoAddress:
            return "no e-mail address";
        case ContactRefusal::AddressWithoutAt:
            return "the address has no \"@\"";
        case ContactRefusal::BadAddress:
            return "\"|\", a space or a control character in the address";
        case ContactRefusal::BarInName:
            return "\"|\" in the name";
        case ContactRefusal::ControlInName:
            return "a control character (a line break, a tab) in the name";
    }
    return {};
}

void PrintContact(std::ostream& out, const char* what, const ImportedContact& contact,
                  const std::string& rest) {
    out << what << "\t" << EscapeControl(contact.name) << "\t" << EscapeControl(contact.address);
    if (!rest.empty()) out << "\t" << EscapeControl(rest);
    out << "\n";
}

// RunImport throws for Unknown before this is called, so only VCard and CSV reach it, and "CSV"
// stands for every kind but VCard.
const char* KindName(ContactFile::Kind kind) {
    return kind == ContactFile::Kind::VCard ? "vCard" : "CSV";
}

// Parses the file and reports the parser's warnings on stderr. It then previews or imports through
// the program, prints one line for each contact and the totals, and closes the program. The result
// is kExitFailed when any contact was refused or any write failed.
int RunImport(Context& context, const Args& args) {
    // positionals()[0] is the word "import", so the file is the second positional and only one
    // file is accepted.
    args.ExpectPositionals(2, "FILE");
    const std::string& path = args.positionals()[1];
    // ReadInputFile throws UsageError for a file it cannot read, so exit 2 comes before the data
    // folder is opened.
    const ContactFile file = ParseContactFile(ReadInputFile(path));
    // A file that is neither vCard nor CSV with an e-mail column is bad input (exit 2), not a
    // failed import.
    if (file.kind == ContactFile::Kind::Unknown)
        throw UsageError(path +
                         " is neither a vCard file nor a CSV file whose header names an e-mail "
                         "column");
    for (const auto& warning : file.warnings)
        context.err() << "velmora-cli contacts: " << EscapeControl(path) << ": "
                      << EscapeControl(warning) << "\n";

    const bool dryRun = args.flag("--dry-run");
    // Password::None: contacts need no mail password.
    Headless headless(context, Headless::Password::None);
    Program& program = headless.program();
    // A dry run only previews and counts as not saved. A real import both sorts the contacts and
    // writes them, and it reports in saved whether the address book was written.
    const Program::ContactImport result =
        dryRun ? Program::ContactImport{program.PreviewContacts(file), false}
               : program.ImportContacts(file);
    const ContactImportPreview& preview = result.preview;
    // saved starts true for a dry run, so only refusals or a failed Close can make a dry run fail.
    bool saved = dryRun || result.saved;

    std::ostream& out = context.out();
    // The count is of parsed entries, one for each e-mail address, before they are split into
    // added, already and refused.
    out << "read " << KindName(file.kind) << " (" << file.encoding << "): " << file.contacts.size()
        << " addresses\n";
    for (const auto& contact : preview.added)
        PrintContact(
            out, "add", contact,
            contact.birthday ? "birthday " + FormatContactBirthday(*contact.birthday) : "");
    for (const auto& existing : preview.existing)
        PrintContact(out, "already", existing.contact, "as " + existing.entry);
    for (const auto& refused : preview.refused)
        PrintContact(out, "refused", refused.contact,
                     "line " + std::to_string(refused.contact.line) + ": " +
                         RefusalText(refused.contact, refused.refusal));
    // "to add" replaces "added" both for a dry run and when the write failed, so the summary never
    // claims contacts that were not stored.
    out << preview.added.size() << (dryRun || !saved ? " to add, " : " added, ")
        << preview.existing.size() << " already there, " << preview.refused.size() << " refused"
        << (dryRun ? " (dry run: nothing written)" : "") << "\n";
    // Close is called first, even for a dry run and after a failed import. Putting it before &&
    // keeps short-circuiting from skipping it when saved is already false. ReportWrite prints the
    // error.
    saved = ReportWrite(context, program.Close()) && saved;
    // For example, 3 added and 1 refused gives exit 1 even though the three were written.
    return saved && preview.refused.empty() ? kExitOk : kExitFailed;
}

// Writes the contact list and the contact dates list through ExportVCards to stdout. Success
// depends only on the stream's state after the flush, so a write error on stdout gives exit 1.
int RunExport(Context& context, const Args& args) {
    // Only the word "export" itself may stand as a positional.
    args.ExpectPositionals(1, "");
    if (!args.flag("--vcard")) throw UsageError("export needs a format: --vcard");
    Headless headless(context, Headless::Password::None);
    context.out() << ExportVCards(headless.program().list(ListId::Contacts),
                                  headless.program().list(ListId::ContactDates));
    context.out().flush();
    return context.out() ? kExitOk : kExitFailed;
}

int RunContacts(Context& context, const std::vector<std::string>& argv) {
    // Both actions share one parse with no value options. The flag of the other action is refused
    // below rather than ignored.
    const Args args(argv, {}, {"--dry-run", "--vcard"});
    if (args.help()) {
        context.out() << kContactsHelp;
        return kExitOk;
    }
    if (args.positionals().empty()) throw UsageError("missing import or export");
    const std::string& action = args.positionals()[0];
    if (action == "import") {
        if (args.flag("--vcard")) throw UsageError("--vcard belongs to export");
        return RunImport(context, args);
    }
    if (action == "export") {
        if (args.flag("--dry-run")) throw UsageError("--dry-run belongs to import");
        return RunExport(context, args);
    }
    throw UsageError("unknown action '" + action + "': import or export");
}

// Built during static initialisation, this adds "contacts" to the command map before main looks it
// up.
const Registration kContacts({"contacts", "import contacts from vCard or CSV, export as vCard",
                              kContactsHelp, RunContacts});

}  // namespace
}  // namespace velmora::cli
