#pragma once

#include <string>
#include <string_view>

#include "platform/driveroots.h"

// Taking addresses apart and making found addresses absolute. Pure functions on strings.
namespace velmora {

// An address taken apart.
struct SplitURLResult {
    bool valid = false;
    std::string scheme;    // the scheme table's literal, lower case; empty for files and paths
    std::string rest;      // after the scheme, normalised ("?" and "%20" and "&amp;" replaced)
    bool network = false;  // a network scheme at the very start
    char separator = '\\';
    bool hostOnly = false;
};

SplitURLResult SplitURL(std::string_view address,
                        const DriveRootSource& roots = NoDriveRoots::Instance());

// Scheme followed by host ("http://h:8080"); empty when the address is invalid. hostOnly, when
// given, receives the host-only flag.
std::string GetHost(std::string_view address, bool* hostOnly = nullptr,
                    const DriveRootSource& roots = NoDriveRoots::Instance());
bool IsHostOnly(std::string_view address, const DriveRootSource& roots = NoDriveRoots::Instance());

// Without one trailing "/", "?" or "\".
std::string StripTrailingSeparator(std::string_view text);
// Without the last element, ending in a separator ("http://h/a/" for "http://h/a/b.htm").
std::string GetParentPath(std::string_view address);
// The last element ("card.swf" for "http://h/f/card.swf"); empty for host-only addresses and
// addresses that end in a separator.
std::string GetFileName(std::string_view address,
                        const DriveRootSource& roots = NoDriveRoots::Instance());
// "&amp;" to "&", then "%20" to a space.
std::string UnescapeURL(std::string_view text);

// The directory a found address is relative to: the page's parent, except that a page address
// ending in "/" is its own directory and a scheme with a host alone is the host's root.
std::string PageDirectory(std::string_view page);

// A web address as a request carries it: every byte outside printable ASCII (and a space) as
// %XX, of the address's UTF-8 or, with `codePage`, of its GB18030 bytes, as a browser showing a
// page in that code page sent the addresses the page held. What is escaped already stays.
std::string EncodeForRequest(std::string_view address, bool codePage);

// RFC 3986 section 5.2: a reference made absolute against a base address, dot segments removed.
std::string ResolveReference(std::string_view reference, std::string_view base);

// A found address made absolute against the page it was found in: on a web page as RFC 3986
// says, against a file's folder by the old rules.
std::string ResolveURL(std::string_view found, std::string_view page,
                       const DriveRootSource& roots = NoDriveRoots::Instance());

}  // namespace velmora
