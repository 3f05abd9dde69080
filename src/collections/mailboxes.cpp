#include "collections/mailboxes.h"

#include "mail/cardrecord.h"

namespace velmora {

std::optional<Mailbox> MailboxOfView(int view) {
    switch (view) {
        case static_cast<int>(View::Outbox):
            return Mailbox::Outbox;
        case static_cast<int>(View::Sent):
            return Mailbox::Sent;
        case static_cast<int>(View::Drafts):
            return Mailbox::Drafts;
        default:
            return std::nullopt;
    }
}

ListId MailboxListId(Mailbox mailbox) {
    switch (mailbox) {
        case Mailbox::Outbox:
            return ListId::Outbox;
        case Mailbox::Sent:
            return ListId::Sent;
        case Mailbox::Drafts:
            break;
    }
    return ListId::Drafts;
}

// The file-name scan of the address functions, without their host-only rule: a record line
// holds its Flash address in the middle, which that rule would take for a bare host.
std::string OutboxTooltip(std::string_view line) {
    const size_t at = line.find_last_of("/?\\");
    return at == std::string_view::npos ? std::string() : std::string(line.substr(at + 1));
}

std::string FlashAddressOfLine(std::string_view line) { return ParseCardRecord(line).flashUrl; }

}  // namespace velmora
