#pragma once

#include <QString>
#include <QUrl>

// The outside addresses the application opens: the product site's help and
// release-notes pages, the maker's donation page and the feedback address.
// The site address is the update check's (UpdateConfig); the other two are
// constants here. Tests override them.
class AppLinks {
public:
    // <site>/support/
    static QUrl helpURL();
    // <site>/changelog/
    static QUrl releaseNotesURL();
    // <site>/#why-brevant, the About window's link
    static QUrl aboutURL();
    static QUrl donationURL();
    static QString feedbackAddress();

    static void overrideDonationAddress(const QString& address);  // empty restores the built-in one
    static void overrideFeedbackAddress(const QString& address);

    static constexpr const char* defaultDonationAddress = "https://brevant.example/coffee";
    static constexpr const char* defaultFeedbackAddress = "feedback@brevant.example";
};
