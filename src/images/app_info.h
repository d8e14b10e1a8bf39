// Values of the application's Info.plist (platform/foundation/bundle_info.h) and opening web addresses in the
// user's browser.
#pragma once

#include "platform/foundation/bundle_info.h"

#include <QString>

// Opens the address in the user's browser (through the desktop, kx::desktop().openAddress). When that fails
// (a null or invalid address included) it shows an application-modal alert with the localized "FailedOpenURL"
// message, the address under Show Details and one "OK" button, and returns once the user has dismissed it.
void openURLString(const QString& string);
// The same without the alert: whether the address was handed to the browser.
bool openURLStringQuietly(const QString& string);
