#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/liststore.h"

namespace velmora {

// The views of the main window's view list, in list order, and what each brings to the front.
enum class View { Outbox = 0, Sent, Drafts, Contacts, Sites, Greetings };
inline constexpr std::array<const char*, 6> kViewNames = {
    "发件箱", "已发送邮件", "草稿箱", "联系人", "收藏贺卡网站", "贺词",
};

enum class Mailbox { Outbox, Sent, Drafts };

// The mailbox a view names; nothing for the other views and for no view (-1).
std::optional<Mailbox> MailboxOfView(int view);

// The list that holds a mailbox.
ListId MailboxListId(Mailbox mailbox);

// The outbox's tooltip for the line under the pointer: the text after the line's last "/",
// "\" or "?" (for a card, the Flash file's name and the fields after it).
std::string OutboxTooltip(std::string_view line);

// What a single click on an outbox line hands the design dialog's player: the line's Flash
// address, not the whole line.
std::string FlashAddressOfLine(std::string_view line);

}  // namespace velmora
