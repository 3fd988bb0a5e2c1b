// SPDX-License-Identifier: GPL-3.0-or-later
// The addresses of camera sources: which are network cameras and which are
// local files, the user and password put into an rtsp:// address for
// libavformat, and the address as it may be shown (logs, /sim/status,
// error messages) with its password hidden.
#pragma once

#include <string>
#include <string_view>

namespace velk::recorder {

// rtsp://... (any case of the scheme).
bool isRtspAddress(std::string_view address);

// Whether the address has a scheme ("name://"); anything else is a file path.
bool hasScheme(std::string_view address);

// Whether an rtsp:// address carries a user (and maybe a password) before its host.
bool hasUserInfo(std::string_view address);

// The address with "user:password@" put before its host, both
// percent-encoded (libavformat decodes them again), replacing any user
// given in the address.
std::string withCredentials(std::string_view address, std::string_view user, std::string_view password);

// The address with the password of its user part replaced by "***"
// ("rtsp://admin:***@host/path"), up to its last '@' (a password need not
// be percent-encoded); addresses without one are unchanged.
std::string shownAddress(std::string_view address);

// Reads "user:password" from the first line of a credentials file, which
// must not be readable or writable by group or others. False and message
// (naming the file, never its contents) when it cannot be used.
bool readCredentialsFile(const std::string& path, std::string& user, std::string& password, std::string& message);

}  // namespace velk::recorder
