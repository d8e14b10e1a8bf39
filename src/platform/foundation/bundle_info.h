// Values of the application's Info.plist: its name and version, the web addresses it offers, and how it names
// itself to web services.
#pragma once

#include <QByteArray>
#include <QString>

// Each reads the application bundle's Info.plist afresh and returns the string under its key
// ("PublisherURL", "HelpURL", "SupportURL", "HomePageURL", "FeedbackURL", "ShareFacebookURL",
// "AppStoreURL", "CFBundleName", "CFBundleVersion"); a null QString when the key is missing or does
// not hold a string.
QString publisherURL();
QString helpURL();
QString supportURL();
QString homePageURL();
QString feedbackURL();
QString shareFacebookURL();
QString appStoreURL();
QString bundleName();
QString bundleVersion();

// How the program names itself to web services ("Kollage/0.1 (<publisher address>)"): public services such
// as Wikimedia's refuse requests that do not say which program sends them.
QByteArray programUserAgent();
