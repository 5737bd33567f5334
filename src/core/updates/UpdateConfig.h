#pragma once

#include <QString>
#include <QUrl>

// Addresses of the product's web site. The site lives in one constant here;
// tests point it at a local server.
class UpdateConfig {
public:
    // "https://<host>": no path, no trailing slash.
    static QString websiteAddress();
    // The home page as a URL, made from websiteAddress().
    static QUrl websiteURL();

    // Replaces the site address (an empty text restores the built-in one).
    static void overrideWebsiteAddress(const QString& address);

    static constexpr const char* defaultWebsiteAddress = "https://brevant.example";
};
