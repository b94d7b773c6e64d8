// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWebEngineProfile;

namespace kadrix {

// The one off-the-record profile both windows share, so that no cookie,
// cache or history is written to disk.
QWebEngineProfile* sharedBrowserProfile();

} // namespace kadrix
